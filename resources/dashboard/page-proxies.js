// PROXY LIST: sort, filter, add, paste an import, check with progress and the check's results.

import {call, del, every, get, post, query} from './api.js';
import {attempt, button, checkbox, clear, fill, field, h, panel, say, select, table} from './dom.js';

export const title = 'PROXY LIST';

export const TYPES = ['HTTP', 'HTTPS', 'SOCKS4', 'SOCKS4A', 'SOCKS5', 'SOCKS5AUTH'];
const STATES = ['', 'GOOD', 'BAD', 'UNKNOWN'];
const PAGE = 200;

const proxyColumns = [
  {label: 'IP', value: (p) => (p.kind === 'web' ? p.url : p.host), sort: 'ip'},
  {label: 'PORT', value: (p) => p.port, sort: 'port', class: 'num'},
  {label: 'TYPES', value: (p) => (p.types || []).join(' '), sort: 'types'},
  {label: 'STATE', value: (p) => h('span', {class: `state ${p.state}`, text: p.state}), sort: 'state'},
  {label: 'SPEED', value: (p) => (p.speed_ms ? `${p.speed} (${p.speed_ms} MS)` : p.speed || ''),
    sort: 'speed'},
  {label: 'ANONYMITY', value: (p) => p.anonymity || '', sort: 'anonymity'},
  {label: 'LOCATION', value: (p) => p.location || '', sort: 'location'},
];

export function mount(root) {
  const view = {sort: 'number', order: 'asc', offset: 0};
  const selected = new Set();

  // Filters.
  const stateSel = select(STATES.map((s) => [s, s || 'ANY']), '');
  const typeSel = select([['', 'ANY'], ...TYPES.map((t) => [t, t])], '');
  const search = h('input', {type: 'search', placeholder: 'IP CONTAINS'});
  const filterForm = h('form', {class: 'inline', role: 'search', 'aria-label': 'FILTER'},
    field('STATE', stateSel), field('TYPE', typeSel), field('SEARCH', search),
    h('button', {type: 'submit'}, 'FILTER'));

  const count = h('p', {class: 'note', 'aria-live': 'polite', id: 'proxy-count'});
  const listBox = h('div', {id: 'proxy-table'});
  const pager = h('div', {class: 'actions'});
  const selectAll = checkbox('SELECT ALL SHOWN');
  const actions = h('div', {class: 'actions'}, selectAll.el,
    button('CHECK SELECTED', () => startCheck({ids: [...selected]})),
    button('CHECK ALL', () => startCheck({})),
    button('CHECK UNKNOWN', () => startCheck({only_unknown: true})),
    button('DELETE SELECTED', () => removeSelected(), {class: 'danger'}));

  // Check progress and results.
  const progress = h('progress', {max: 1, value: 0, id: 'check-progress',
    'aria-label': 'CHECK PROGRESS'});
  const progressText = h('p', {class: 'note', id: 'check-text', 'aria-live': 'polite'});
  const abort = button('ABORT CHECK', () => attempt(() => del('/v1/proxies/check'), 'ABORTING.'),
    {hidden: true});
  const results = h('div', {id: 'check-results'});

  // Add.
  const host = h('input', {type: 'text', required: true, spellcheck: 'false',
    autocomplete: 'off'});
  const port = h('input', {type: 'number', min: 1, max: 65535, required: true});
  const typeBoxes = TYPES.map((t) => checkbox(t, t === 'HTTP'));
  const login = h('input', {type: 'text', autocomplete: 'off'});
  const password = h('input', {type: 'password', autocomplete: 'new-password'});
  const addForm = h('form', {class: 'stack'}, h('div', {class: 'inline'},
    field('IP OR HOST', host), field('PORT', port)),
  h('fieldset', {}, h('legend', {text: 'TYPES'}), typeBoxes.map((b) => b.el)),
  h('div', {class: 'inline'}, field('LOGIN', login), field('PASSWORD', password)),
  h('div', {class: 'actions'}, h('button', {type: 'submit'}, 'ADD PROXY')));

  // Import.
  const paste = h('textarea', {rows: 6, spellcheck: 'false', placeholder: '203.0.113.7:3128'});
  const format = select([['ip-port', 'IP:PORT ANYWHERE IN THE TEXT'],
    ['columns', 'COLUMNS (IP, PORT, LOCATION)']], 'ip-port');
  const ipCol = h('input', {type: 'number', min: 0, max: 50, value: 1});
  const portCol = h('input', {type: 'number', min: 0, max: 50, value: 2});
  const locCol = h('input', {type: 'number', min: 1, max: 50, value: 3});
  const columns = h('div', {class: 'inline', hidden: true}, field('IP COLUMN', ipCol),
    field('PORT COLUMN', portCol), field('LOCATION COLUMN', locCol));
  format.addEventListener('change', () => { columns.hidden = format.value !== 'columns'; });
  const importForm = h('form', {class: 'stack'}, field('PROXIES, ONE A LINE OR AS A PAGE\'S TEXT', paste),
    field('FORMAT', format), columns,
    h('div', {class: 'actions'}, h('button', {type: 'submit'}, 'IMPORT')));

  root.append(
    panel('PROXIES', filterForm, actions, count, listBox, pager),
    panel('CHECK', progress, progressText, abort, results),
    h('div', {class: 'grid2'}, panel('ADD PROXY', addForm), panel('PASTE AN IMPORT', importForm)));

  // A refusal (a sort the running check does not allow, say) is shown, never thrown.
  const load = () => loadList().catch((e) => say(e.message, true));

  async function loadList() {
    const params = {state: stateSel.value, types: typeSel.value, search: search.value.trim(),
      sort: view.sort, order: view.order, offset: view.offset, limit: PAGE};
    const data = await get(`/v1/proxies${query(params)}`);
    const shown = data.proxies;
    for (const id of [...selected]) if (!shown.some((p) => p.id === id)) selected.delete(id);
    count.textContent = data.total
      ? `${data.total} PROXIES MATCH; ${view.offset + 1} TO ${view.offset + shown.length} SHOWN.`
      : 'NO PROXIES MATCH.';
    const columns = [{label: 'SELECT', value: (p) => {
      const c = checkbox('', selected.has(p.id), {'aria-label': `SELECT ${p.host}:${p.port}`});
      c.input.addEventListener('change', () => {
        if (c.input.checked) selected.add(p.id);
        else selected.delete(p.id);
      });
      return c.input;
    }}, {label: '#', value: (p) => p.id, sort: 'number', class: 'num'}, ...proxyColumns];
    fill(listBox, table({caption: 'PROXY LIST', columns, rows: shown, sortKey: view.sort,
      order: view.order, onSort: (key) => {
        view.order = view.sort === key && view.order === 'asc' ? 'desc' : 'asc';
        view.sort = key;
        load();
      }}));
    selectAll.input.checked = shown.length > 0 && shown.every((p) => selected.has(p.id));
    selectAll.input.onchange = () => {
      for (const p of shown) {
        if (selectAll.input.checked) selected.add(p.id);
        else selected.delete(p.id);
      }
      load();
    };
    clear(pager);
    if (view.offset > 0)
      pager.append(button('PREVIOUS PAGE', () => { view.offset = Math.max(0, view.offset - PAGE); load(); }));
    if (view.offset + shown.length < data.total)
      pager.append(button('NEXT PAGE', () => { view.offset += PAGE; load(); }));
  }

  function showCheck(c) {
    progress.max = Math.max(1, c.total);
    progress.value = c.checked;
    if (c.running)
      progressText.textContent = `CHECKING: ${c.checked} OF ${c.total}, ${c.good} GOOD, ${c.bad} BAD.`;
    else if (c.total)
      progressText.textContent = `LAST CHECK: ${c.checked} OF ${c.total} CHECKED, ${c.good} GOOD, ${c.bad} BAD.`;
    else
      progressText.textContent = 'NO CHECK HAS RUN YET.';
    abort.hidden = !c.running;
    if (!c.running)
      fill(results, c.results.length
        ? table({caption: 'RESULTS OF THE LAST CHECK', columns: proxyColumns, rows: c.results})
        : []);
    return c;
  }

  let watching = null;
  function watchCheck() {
    if (watching) return;
    watching = every(1000, async () => {
      const c = showCheck(await get('/v1/proxies/check'));
      if (!c.running) {
        watching();
        watching = null;
        load();
      }
    });
  }

  async function startCheck(body) {
    if (body.ids && body.ids.length === 0) {
      say('SELECT THE PROXIES TO CHECK FIRST.', true);
      return;
    }
    const r = await attempt(() => post('/v1/proxies/check', body));
    if (!r) return;
    say(`CHECKING ${r.total} PROXIES.`);
    clear(results);
    progress.value = 0;
    watchCheck();
  }

  async function removeSelected() {
    if (selected.size === 0) {
      say('SELECT THE PROXIES TO DELETE FIRST.', true);
      return;
    }
    if (!window.confirm(`DELETE ${selected.size} PROXIES?`)) return;
    const r = await attempt(() => post('/v1/proxies/delete', {ids: [...selected]}));
    if (r) say(r.kept && r.kept.length ? `${r.deleted.length} DELETED; ${r.kept.length} KEPT: CHAINS USE THEM.`
      : `${r.deleted.length} DELETED.`);
    selected.clear();
    load();
  }

  filterForm.addEventListener('submit', (e) => {
    e.preventDefault();
    view.offset = 0;
    load();
  });
  addForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const types = TYPES.filter((t, i) => typeBoxes[i].input.checked);
    const body = {host: host.value.trim(), port: Number(port.value), types};
    if (login.value) body.login = login.value;
    if (password.value) body.password = password.value;
    const p = await attempt(() => post('/v1/proxies', body));
    if (!p) return;
    say(`PROXY ${p.host}:${p.port} ADDED.`);
    host.value = '';
    port.value = '';
    password.value = '';
    load();
  });
  importForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (!paste.value.trim()) {
      say('PASTE THE PROXIES FIRST.', true);
      return;
    }
    const params = format.value === 'columns'
      ? {format: 'columns', ip_column: ipCol.value, port_column: portCol.value,
        location_column: locCol.value, locations: 1}
      : {format: 'ip-port'};
    const r = await attempt(() => call('POST', `/v1/proxies/import${query(params)}`, paste.value));
    if (!r) return;
    say(`IMPORTED ${r.added} PROXIES.`);
    paste.value = '';
    load();
  });

  load();
  get('/v1/proxies/check').then((c) => { if (showCheck(c).running) watchCheck(); })
    .catch(() => {});
  return () => { if (watching) watching(); };
}
