// PROXY CHAINS: the list with start, stop, the default per protocol and a check with its
// path and hop times; rotation; a chain builder taking hops from the list or random links,
// which also modifies a stopped chain.

import {ApiError, del, every, get, patch, post, put} from './api.js';
import {attempt, button, checkbox, fill, field, h, panel, say, select, table} from './dom.js';
import {TYPES} from './page-proxies.js';

export const title = 'PROXY CHAINS';

const ANONYMITIES = ['TRANSPARENT', 'ANONYMOUS', 'HIGH ANONYMOUS'];

// The agent keeps a filter's lists as ",A,B,"; the builder's own links have arrays.
function names(list) {
  if (Array.isArray(list)) return list;
  return String(list || '').split(/[\s,;]+/).filter(Boolean);
}

// A random link as the agent lists it, back into the form it is sent in.
function randomSpec(f = {}) {
  const spec = {};
  for (const key of ['types', 'anonymities', 'locations'])
    if (names(f[key]).length) spec[key] = names(f[key]);
  if (f.port) spec.port = Number(f.port);
  if (f.faster_than !== undefined) spec.faster_than = Number(f.faster_than);
  return spec;
}

function linkText(l) {
  if (!l.random) return `${l.host}:${l.port} (${(l.types || []).join(' ')})`;
  const given = l.filter || {};
  const f = {...given, types: names(given.types).join(' '),
    anonymities: names(given.anonymities).join(' '), locations: names(given.locations).join(' ')};
  const parts = [f.types, f.anonymities, f.locations, f.port ? `PORT ${f.port}` : '',
    f.faster_than ? `FASTER THAN ${f.faster_than} MS` : ''].filter(Boolean);
  return `RANDOM${parts.length ? `: ${parts.join(', ')}` : ''}`;
}

export function mount(root) {
  const listBox = h('div', {id: 'chain-table'});
  const checkBox = h('div', {id: 'chain-check'});
  const checkAll = button('CHECK ALL CHAINS', () => startCheck({}));
  const rotationForm = h('form', {class: 'stack'});
  const builder = h('form', {class: 'stack', id: 'chain-builder'});
  const builderPanel = panel('NEW PROXY CHAIN', builder);
  const builderTitle = builderPanel.querySelector('h2');

  root.append(
    panel('CHAINS', listBox, h('div', {class: 'actions'}, checkAll), checkBox),
    h('div', {class: 'grid2'}, builderPanel, panel('ROTATION', rotationForm)));

  let chains = [];

  // A refusal (a sort the running check does not allow, say) is shown, never thrown.
  const load = () => loadList().catch((e) => say(e.message, true));

  async function loadList() {
    chains = (await get('/v1/chains')).chains;
    // Redrawn every few seconds: the control that had the focus gets it back.
    const focused = listBox.contains(document.activeElement)
      ? document.activeElement.dataset.key : null;
    fill(listBox, chains.length ? table({caption: 'PROXY CHAINS', rows: chains, columns: [
      {label: 'NAME', value: (c) => c.name},
      {label: 'PORT', value: (c) => c.port, class: 'num'},
      {label: 'TYPE', value: (c) => c.type},
      {label: 'STATE', value: (c) => h('span', {class: `state ${c.state}`, text: c.state})},
      {label: 'DEFAULT', value: (c) => {
        const box = checkbox('', c.default, {'aria-label': `${c.name} IS THE DEFAULT ${c.type} CHAIN`,
          'data-key': `default-${c.id}`});
        box.input.addEventListener('change', () => setDefault(c, box.input.checked));
        return box.input;
      }},
      {label: 'ANONYMITY', value: (c) => c.anonymity},
      {label: 'TIME', value: (c) => (c.time_ms ? `${c.time_ms} MS` : ''), class: 'num'},
      {label: 'LINKS', value: (c) => h('ol', {class: 'links'},
        c.links.map((l) => h('li', {text: linkText(l)})))},
      {label: 'ACTIONS', value: (c) => h('div', {class: 'row-actions'},
        c.state === 'STOPPED'
          ? button('START', () => run(c, 'start'), {'aria-label': `START ${c.name}`,
            'data-key': `run-${c.id}`})
          : button('STOP', () => run(c, 'stop'), {'aria-label': `STOP ${c.name}`,
            'data-key': `run-${c.id}`}),
        c.state === 'STOPPED'
          ? button('EDIT', () => startEdit(c), {'aria-label': `EDIT ${c.name}`,
            'data-key': `edit-${c.id}`})
          : null,
        button('CHECK', () => startCheck({ids: [c.id]}), {'aria-label': `CHECK ${c.name}`,
          'data-key': `check-${c.id}`}),
        button('DELETE', () => remove(c), {class: 'danger',
          'aria-label': `DELETE ${c.name}`, 'data-key': `delete-${c.id}`}))},
    ]}) : h('p', {class: 'note', text: 'NO PROXY CHAINS YET: BUILD ONE BELOW.'}));
    if (focused) {
      const again = listBox.querySelector(`[data-key="${CSS.escape(focused)}"]`);
      if (again) again.focus();
    }
  }

  async function run(c, action) {
    await attempt(() => post(`/v1/chains/${c.id}/${action}`),
      action === 'start' ? `STARTING ${c.name}.` : `STOPPING ${c.name}.`);
    setTimeout(load, 700);
  }

  async function setDefault(c, on) {
    await attempt(() => put(`/v1/chains/${c.id}/default`, {default: on}),
      on ? `${c.name} IS THE DEFAULT ${c.type} CHAIN.` : `${c.name} IS NO LONGER A DEFAULT.`);
    load();
  }

  async function remove(c) {
    if (!window.confirm(`DELETE THE PROXY CHAIN ${c.name}?`)) return;
    await attempt(() => del(`/v1/chains/${c.id}`), `${c.name} DELETED.`);
    load();
  }

  let watching = null;
  async function startCheck(body) {
    const r = await attempt(() => post('/v1/chains/check', body));
    if (!r) return;
    say('CHECKING THE PROXY CHAINS.');
    if (watching) return;
    watching = every(1000, async () => {
      const c = await get('/v1/chains/check');
      fill(checkBox, table({caption: c.running ? 'CHECKING...' : 'LAST CHECK',
        rows: c.results, columns: [
          {label: 'CHAIN', value: (r) => r.name},
          {label: 'RESULT', value: (r) => (!r.done ? 'CHECKING...' : r.ok ? 'GOOD' : `FAILED: ${r.failure}`)},
          {label: 'PATH', value: (r) => r.path},
          {label: 'HOP TIMES', value: (r) => h('ol', {class: 'links'}, r.hops.map((hop) =>
            h('li', {text: `${hop.host}:${hop.port} ${hop.failed ? 'FAILED' : `${hop.ms} MS`}`})))},
          {label: 'ANONYMITY', value: (r) => r.anonymity},
          {label: 'TIME', value: (r) => (r.time_ms ? `${r.time_ms} MS` : ''), class: 'num'}]}));
      if (!c.running) {
        watching();
        watching = null;
        load();
      }
    });
  }

  // The builder: hops in order, each a proxy of the list or a random link with a filter.
  const hops = [];
  const name = h('input', {type: 'text', required: true, autocomplete: 'off'});
  const port = h('input', {type: 'number', min: 1, max: 65535, required: true});
  const type = select(TYPES.map((t) => [t, t]), 'SOCKS5');
  const isDefault = checkbox('DEFAULT PROXY CHAIN');
  const hopList = h('ol', {class: 'hops', id: 'hop-list', 'aria-live': 'polite'});
  const hopsEmpty = h('p', {class: 'note', text: 'NO HOPS YET: ADD A PROXY OF THE LIST OR A RANDOM PROXY.'});
  const proxyPick = h('select', {});
  const rTypes = TYPES.map((t) => checkbox(t));
  const rAnon = ANONYMITIES.map((a) => checkbox(a));
  const rLocations = h('input', {type: 'text', placeholder: 'DE, FR'});
  const rPort = h('input', {type: 'number', min: 0, max: 65535});
  const rFaster = h('input', {type: 'number', min: 0, max: 600000});
  const submit = h('button', {type: 'submit'}, 'CREATE CHAIN');
  const cancel = button('CANCEL', () => {
    say(`${editing.name} NOT CHANGED.`);
    endEdit();
  }, {hidden: true, 'aria-label': 'CANCEL THE CHANGES'});
  let editing = null;
  builder.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && editing) cancel.click();
  });

  function drawHops() {
    fill(hopList, hops.length ? hops.map((hop, i) => h('li', {},
      h('span', {text: hop.text}), ' ',
      button('UP', () => move(i, -1), {disabled: i === 0, 'aria-label': `MOVE HOP ${i + 1} UP`}),
      button('DOWN', () => move(i, 1), {disabled: i === hops.length - 1,
        'aria-label': `MOVE HOP ${i + 1} DOWN`}),
      button('REMOVE', () => { hops.splice(i, 1); drawHops(); },
        {'aria-label': `REMOVE HOP ${i + 1}`}))) : []);
    hopsEmpty.hidden = hops.length > 0;
  }
  function move(i, by) {
    const [hop] = hops.splice(i, 1);
    hops.splice(i + by, 0, hop);
    drawHops();
  }

  async function loadProxies() {
    const data = await get('/v1/proxies?sort=state&limit=1000');
    fill(proxyPick, data.proxies.map((p) => h('option', {value: p.id,
      text: `${p.host}:${p.port} ${p.state} ${(p.types || []).join(' ')} ${p.location || ''}`})));
  }

  builder.append(
    h('div', {class: 'inline'}, field('NAME', name), field('PORT', port), field('TYPE', type)),
    isDefault.el,
    h('h3', {text: 'HOPS, FIRST TO LAST'}), hopsEmpty, hopList,
    h('div', {class: 'inline'}, field('PROXY OF THE LIST', proxyPick),
      button('ADD PROXY', () => {
        const o = proxyPick.selectedOptions[0];
        if (!o) return say('THE PROXY LIST IS EMPTY.', true);
        hops.push({link: Number(o.value), text: o.textContent});
        drawHops();
        return undefined;
      })),
    h('fieldset', {}, h('legend', {text: 'RANDOM LINK'}),
      h('div', {class: 'checks'}, h('span', {class: 'group', text: 'TYPES:'}), rTypes.map((b) => b.el)),
      h('div', {class: 'checks'}, h('span', {class: 'group', text: 'ANONYMITY:'}), rAnon.map((b) => b.el)),
      h('div', {class: 'inline'}, field('LOCATIONS', rLocations), field('PORT', rPort),
        field('FASTER THAN (MS)', rFaster)),
      button('ADD RANDOM PROXY', () => {
        const filter = {};
        const types = TYPES.filter((t, i) => rTypes[i].input.checked);
        const anon = ANONYMITIES.filter((a, i) => rAnon[i].input.checked);
        const locations = rLocations.value.split(/[\s,;]+/).filter(Boolean);
        if (types.length) filter.types = types;
        if (anon.length) filter.anonymities = anon;
        if (locations.length) filter.locations = locations;
        if (rPort.value) filter.port = Number(rPort.value);
        if (rFaster.value) filter.faster_than = Number(rFaster.value);
        hops.push({link: {random: filter}, text: linkText({random: true, filter: {
          ...filter, types: filter.types && filter.types.join(' '),
          anonymities: filter.anonymities && filter.anonymities.join(' '),
          locations: filter.locations && filter.locations.join(' ')}})});
        drawHops();
      })),
    h('div', {class: 'actions'}, submit, cancel));

  // Modifying a stopped chain: its fields and hops fill the builder until SAVE or CANCEL.
  function startEdit(c) {
    editing = c;
    name.value = c.name;
    port.value = c.port;
    type.value = c.type;
    isDefault.input.checked = !!c.default;
    hops.length = 0;
    for (const l of c.links)
      hops.push(l.random ? {link: {random: randomSpec(l.filter)}, text: linkText(l)}
        : {link: l.id, text: linkText(l)});
    drawHops();
    builderTitle.textContent = `EDIT PROXY CHAIN ${c.name}`;
    submit.textContent = 'SAVE CHANGES';
    cancel.hidden = false;
    builderPanel.classList.add('editing');
    builderPanel.scrollIntoView({block: 'nearest'});
    name.focus();
  }

  function endEdit() {
    const was = editing;
    editing = null;
    builderTitle.textContent = 'NEW PROXY CHAIN';
    submit.textContent = 'CREATE CHAIN';
    cancel.hidden = true;
    builderPanel.classList.remove('editing');
    hops.length = 0;
    drawHops();
    name.value = '';
    port.value = '';
    isDefault.input.checked = false;
    // Back to the chain's row, where the edit began.
    const row = was && listBox.querySelector(`[data-key="edit-${was.id}"]`);
    if (row) row.focus();
  }

  builder.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (!hops.length) {
      say('ADD AT LEAST ONE HOP.', true);
      return;
    }
    const body = {name: name.value.trim(), port: Number(port.value), type: type.value,
      default: isDefault.input.checked, links: hops.map((hop) => hop.link)};
    const id = editing && editing.id;
    const send = id ? (b) => patch(`/v1/chains/${id}`, b) : (b) => post('/v1/chains', b);
    let saved;
    try {
      saved = await send(body);
    } catch (err) {
      // A second default of a type: the editor's question, asked here.
      if (err instanceof ApiError && err.status === 409 && body.default &&
          /replace_default/.test(err.message) &&
          window.confirm(err.message.replace(/ \(SEND replace_default TO CONFIRM\)/, ''))) {
        saved = await attempt(() => send({...body, replace_default: true}));
      } else {
        say(err.message, true);
      }
    }
    if (!saved) return;
    say(id ? `PROXY CHAIN ${saved.name} SAVED.` : `PROXY CHAIN ${saved.name} CREATED.`);
    if (id) {
      // The list first, so that the focus goes back to the chain's EDIT button.
      await load();
      if (editing && editing.id === id) endEdit();
    } else {
      hops.length = 0;
      drawHops();
      name.value = '';
      port.value = '';
      load();
    }
  });

  // Rotation.
  const auto = checkbox('AUTO CHANGE PROXY CHAINS');
  const mode = select([[0, 'MINUTE(S)'], [1, 'REQUEST(S)']], 0);
  const selection = select([[0, 'SELECT RANDOM PROXY CHAIN'], [1, 'SELECT PROXY CHAIN BY SPEED'],
    [2, 'SELECT PROXY CHAIN IN ORDER']], 0);
  const minutes = h('input', {type: 'number', min: 1, max: 1440});
  const requests = h('input', {type: 'number', min: 1, max: 10000});
  const another = checkbox('SELECT ANOTHER PROXY CHAIN IF CURRENT FAILED');
  const block = checkbox('BLOCK ALL REQUESTS IF PROXY CHAIN FAILED');
  const attempts = h('input', {type: 'number', min: 1, max: 10});
  rotationForm.append(auto.el, field('CHANGE PROXY CHAIN EVERY', mode),
    h('div', {class: 'inline'}, field('MINUTE(S)', minutes), field('REQUEST(S)', requests)),
    field('SELECTION', selection),
    field('NUMBER OF ATTEMPTS TO FIND WORKING PROXY CHAIN', attempts), h('div', {}, another.el), h('div', {}, block.el),
    h('div', {class: 'actions'}, h('button', {type: 'submit'}, 'APPLY ROTATION')));
  function drawRotation(r) {
    auto.input.checked = !!r.auto_change_chains;
    mode.value = r.change_mode;
    selection.value = r.selection_mode;
    minutes.value = r.change_every_minutes;
    requests.value = r.change_every_requests;
    attempts.value = r.chain_attempts;
    another.input.checked = !!r.select_another_chain_if_failed;
    block.input.checked = !!r.block_requests_if_chain_failed;
  }
  rotationForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const r = await attempt(() => put('/v1/rotation', {
      auto_change_chains: auto.input.checked, change_mode: Number(mode.value),
      selection_mode: Number(selection.value), change_every_minutes: Number(minutes.value),
      change_every_requests: Number(requests.value), chain_attempts: Number(attempts.value),
      select_another_chain_if_failed: another.input.checked,
      block_requests_if_chain_failed: block.input.checked}), 'ROTATION APPLIED.');
    if (r) drawRotation(r);
  });

  drawHops();
  loadProxies().catch((e) => say(e.message, true));
  get('/v1/rotation').then(drawRotation).catch(() => {});
  const refresh = every(3000, loadList);
  return () => {
    refresh();
    if (watching) watching();
  };
}
