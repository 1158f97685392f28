// PROXY FINDER: the sources with the health of their last update, add, use, delete, and
// UPDATE with its progress.

import {del, every, get, post, put} from './api.js';
import {attempt, button, checkbox, fill, field, h, panel, say, table} from './dom.js';

export const title = 'PROXY FINDER';

export function mount(root) {
  const listBox = h('div', {id: 'source-table'});
  const progress = h('progress', {max: 1, value: 0, 'aria-label': 'UPDATE PROGRESS',
    id: 'update-progress'});
  const progressText = h('p', {class: 'note', 'aria-live': 'polite', id: 'update-text'});
  const update = button('UPDATE', () => start());
  const cancel = button('CANCEL', () => attempt(() => del('/v1/finder/update'), 'CANCELLING.'),
    {hidden: true});

  const url = h('input', {type: 'url', required: true, spellcheck: 'false',
    placeholder: 'https://example.org/proxies.txt'});
  const ipCol = h('input', {type: 'number', min: 0, max: 50, value: 0});
  const portCol = h('input', {type: 'number', min: 0, max: 50, value: 0});
  const locCol = h('input', {type: 'number', min: 0, max: 50, value: 0});
  const defPort = h('input', {type: 'number', min: 0, max: 65535, value: 0});
  const use = checkbox('USE', true);
  const addForm = h('form', {class: 'stack'}, field('URL', url),
    h('div', {class: 'inline'}, field('IP COLUMN', ipCol), field('PORT COLUMN', portCol),
      field('LOCATION COLUMN', locCol), field('DEFAULT PORT', defPort)),
    h('p', {class: 'help', text: 'COLUMNS OF 0: IP:PORT ANYWHERE IN THE PAGE.'}), h('div', {}, use.el),
    h('div', {class: 'actions'}, h('button', {type: 'submit'}, 'ADD SOURCE')));

  root.append(
    panel('SOURCES', listBox, h('div', {class: 'actions'}, update, cancel), progress, progressText),
    panel('ADD SOURCE', addForm));

  function draw(data) {
    fill(listBox, data.sources.length ? table({caption: 'FINDER SOURCES',
      rows: data.sources, columns: [
        {label: 'USE', value: (s) => {
          const c = checkbox('', s.use, {'aria-label': `USE ${s.url}`});
          c.input.addEventListener('change', async () => {
            const r = await attempt(() => put(`/v1/finder/sources/${s.index}/use`, {use: c.input.checked}));
            if (r) draw(r);
          });
          return c.input;
        }},
        {label: 'URL', value: (s) => h('span', {class: 'url', text: s.url})},
        {label: 'COLUMNS', value: (s) => `${s.ip_column} / ${s.port_column} / ${s.location_column}`},
        {label: 'LAST UPDATE', value: (s) => (s.health
          ? h('span', {class: `state ${s.health.ok ? 'GOOD' : 'BAD'}`, text: s.health.result})
          : 'NOT YET')},
        {label: 'FOUND', value: (s) => (s.health ? s.health.found : ''), class: 'num'},
        {label: 'ADDED', value: (s) => (s.health ? s.health.added : ''), class: 'num'},
        {label: 'ACTIONS', value: (s) => button('DELETE', async () => {
          if (!window.confirm(`DELETE THE SOURCE ${s.url}?`)) return;
          const r = await attempt(() => del(`/v1/finder/sources/${s.index}`), 'SOURCE DELETED.');
          if (r) draw(r);
        }, {class: 'danger', 'aria-label': `DELETE ${s.url}`})},
      ]}) : h('p', {class: 'note', text: 'NO SOURCES YET.'}));
  }

  // A refusal (a sort the running check does not allow, say) is shown, never thrown.
  const load = () => loadList().catch((e) => say(e.message, true));

  async function loadList() {
    draw(await get('/v1/finder/sources'));
  }

  function showProgress(p) {
    progress.max = Math.max(1, p.total);
    progress.value = p.done;
    if (p.running)
      progressText.textContent = `UPDATING: ${p.done} OF ${p.total} SOURCES, ${p.added} PROXIES ADDED. ${p.current || ''}`;
    else if (p.total)
      progressText.textContent = `LAST UPDATE: ${p.done} OF ${p.total} SOURCES, ${p.added} PROXIES ADDED.`;
    else
      progressText.textContent = 'NO UPDATE HAS RUN YET.';
    cancel.hidden = !p.running;
    update.disabled = p.running;
    return p;
  }

  let watching = null;
  function watch() {
    if (watching) return;
    watching = every(1000, async () => {
      const p = showProgress(await get('/v1/finder/update'));
      if (!p.running) {
        watching();
        watching = null;
        load();
      }
    });
  }

  async function start() {
    const r = await attempt(() => post('/v1/finder/update'), 'UPDATING THE PROXY LIST.');
    if (r) watch();
  }

  addForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const r = await attempt(() => post('/v1/finder/sources', {url: url.value.trim(),
      use: use.input.checked, ip_column: Number(ipCol.value), port_column: Number(portCol.value),
      location_column: Number(locCol.value), default_port: Number(defPort.value)}), 'SOURCE ADDED.');
    if (!r) return;
    url.value = '';
    draw(r);
  });

  load();
  get('/v1/finder/update').then((p) => { if (showProgress(p).running) watch(); }).catch(() => {});
  return () => { if (watching) watching(); };
}
