// OVERVIEW: on/off, the listen port, live traffic and requests per second over the last
// minutes, the running chains, the default chains and the open connections.

import {every, get, post, put} from './api.js';
import {lineChart} from './chart.js';
import {attempt, bytes, button, fill, field, h, panel, say, table} from './dom.js';

export const title = 'OVERVIEW';

// One sample a second, five minutes kept while this tab is open (across page changes).
const CAPACITY = 300;
const samples = [];
let last = null;

function addSample(t) {
  if (last && t.time_ms > last.time_ms) {
    const seconds = (t.time_ms - last.time_ms) / 1000;
    const rate = (a, b) => Math.max(0, (a - b) / seconds);
    samples.push({
      up: rate(t.sent, last.sent),
      down: rate(t.received, last.received),
      requests: rate(t.requests, last.requests),
    });
    if (samples.length > CAPACITY) samples.shift();
  }
  last = t;
}

const perSecond = (v) => `${bytes(v)}/s`;

export function mount(root) {
  const stateText = h('p', {class: 'big', id: 'agent-state'});
  const toggle = button('TURN OFF', () => {}, {id: 'agent-toggle', 'aria-pressed': 'true'});
  const portInput = h('input', {type: 'number', min: 1, max: 65535, inputmode: 'numeric',
    required: true});
  const portForm = h('form', {class: 'inline'}, field('LISTEN PORT', portInput),
    h('button', {type: 'submit'}, 'SET PORT'));
  const listenNote = h('p', {class: 'note'});
  const figures = h('dl', {class: 'figures'});
  const chartBox = h('div', {class: 'chart-box', id: 'traffic-chart'});
  const rates = h('p', {class: 'rates', 'aria-live': 'off', id: 'traffic-rates'});
  const running = h('div');
  const defaults = h('div');
  const totals = h('div');

  root.append(
    h('div', {class: 'grid2'},
      panel('AGENT', stateText, toggle, portForm, listenNote, figures),
      panel('TRAFFIC', chartBox, rates,
        h('p', {class: 'legend'}, h('span', {class: 'key up'}), 'UP ',
          h('span', {class: 'key down'}), 'DOWN ', h('span', {class: 'key req'}),
          'REQUESTS PER SECOND'))),
    h('div', {class: 'grid2'}, panel('RUNNING PROXY CHAINS', running),
      panel('DEFAULT PROXY CHAINS', defaults)),
    panel('TRAFFIC PER PROTOCOL', totals));

  let status = null;
  let portEdited = false;
  portInput.addEventListener('input', () => { portEdited = true; });

  toggle.addEventListener('click', async () => {
    const on = status && status.on;
    await attempt(() => post(on ? '/v1/off' : '/v1/on'), on ? 'TURNED OFF.' : 'TURNED ON.');
    await refreshStatus();
  });
  portForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const r = await attempt(() => put('/v1/listen-port', {port: Number(portInput.value)}));
    if (r) say(`LISTENING ON PORT ${r.port}.`);
    portEdited = false;
    await refreshStatus();
  });

  function drawStatus(s) {
    status = s;
    stateText.textContent = s.on ? (s.listening ? 'ON, LISTENING' : 'ON, NOT LISTENING') : 'OFF';
    stateText.className = `big ${s.on && s.listening ? 'good' : 'bad'}`;
    toggle.textContent = s.on ? 'TURN OFF' : 'TURN ON';
    toggle.setAttribute('aria-pressed', s.on ? 'true' : 'false');
    if (!portEdited && document.activeElement !== portInput) portInput.value = s.listen_port;
    listenNote.textContent = s.not_listening || '';
    fill(figures, 
      ...[['OPEN CONNECTIONS', s.open_connections], ['PROXIES', s.proxies], ['PROXY CHAINS', s.chains],
        ['EVENTS', s.events], ['VERSION', s.version]]
        .flatMap(([k, v]) => [h('dt', {text: k}), h('dd', {text: v, 'data-figure': k})]));
    fill(running, s.running_chains.length
      ? table({caption: 'RUNNING PROXY CHAINS', columns: [
        {label: 'NAME', value: (c) => c.name}, {label: 'PORT', value: (c) => c.port}],
      rows: s.running_chains})
      : h('p', {class: 'note', text: 'NO PROXY CHAIN RUNS.'}));
    const rows = Object.entries(s.default_chains).map(([protocol, c]) => ({protocol, ...c}));
    fill(defaults, rows.length
      ? table({caption: 'DEFAULT PROXY CHAIN PER PROTOCOL', columns: [
        {label: 'PROTOCOL', value: (r) => r.protocol}, {label: 'CHAIN', value: (r) => r.name},
        {label: 'STATE', value: (r) => r.state}], rows})
      : h('p', {class: 'note', text: 'NO DEFAULT PROXY CHAIN: REQUESTS GO DIRECTLY.'}));
    const traffic = Object.entries(s.traffic).map(([name, t]) => ({name, ...t}));
    fill(totals, table({caption: 'BYTES SINCE THE AGENT STARTED', columns: [
      {label: 'PROTOCOL', value: (r) => r.name},
      {label: 'SENT', value: (r) => bytes(r.sent), class: 'num'},
      {label: 'RECEIVED', value: (r) => bytes(r.received), class: 'num'}], rows: traffic}));
  }

  function drawChart() {
    const pick = (k) => samples.map((s) => s[k]);
    const latest = samples[samples.length - 1] || {up: 0, down: 0, requests: 0};
    fill(chartBox, 
      lineChart({label: 'UP AND DOWN TRAFFIC, BYTES PER SECOND, LAST 5 MINUTES',
        capacity: CAPACITY, format: perSecond,
        series: [{name: 'UP', class: 'up', values: pick('up')},
          {name: 'DOWN', class: 'down', values: pick('down')}]}),
      lineChart({label: 'REQUESTS PER SECOND, LAST 5 MINUTES', capacity: CAPACITY,
        format: (v) => v.toFixed(v < 10 ? 1 : 0),
        series: [{name: 'REQUESTS', class: 'req', values: pick('requests')}]}));
    rates.textContent = `UP ${perSecond(latest.up)}, DOWN ${perSecond(latest.down)}, ` +
      `${latest.requests.toFixed(1)} REQUESTS/S, ${last ? last.open_connections : 0} OPEN CONNECTIONS`;
  }

  async function refreshStatus() {
    const s = await get('/v1/status');
    drawStatus(s);
  }

  drawChart();
  const stops = [
    every(1000, async () => {
      addSample(await get('/v1/traffic'));
      drawChart();
    }),
    every(2000, refreshStatus),
  ];
  return () => stops.forEach((stop) => stop());
}
