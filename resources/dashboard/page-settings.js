// SETTINGS: every named setting of the settings pages, grouped as the pages group them. A
// number is brought into its range when it loses the focus, as the pages' number edits do;
// APPLY sends what changed and shows what the agent made of it.

import {get, put} from './api.js';
import {attempt, checkbox, clear, fill, field, h, panel, say} from './dom.js';

export const title = 'SETTINGS';

const GROUPS = [
  ['GENERAL', /^(listen_port|accept_local_only|start_with_system|run_.*_server|.*tunnel.*)$/],
  ['BROWSER', /^(block_applets|block_scripts|change_browser_identity|change_referrer|custom_user_agent.*|system_name|browser_name|referrer)$/],
  ['PROXY CHAINS', /^(chain_.*|.*_chains?(_.*)?|new_chain_is_default|one_bad_proxy_fails_chain|change_(mode|every_.*)|selection_mode|select_another.*|clear_in_use.*|mark_proxy_bad.*|failures_before_bad|resolve_names.*)$/],
  ['CHECKER', /^(checker_.*|check_timeout|faster_than_default|check_(http|https|socks.*)|use_checker_script|web_proxy_checker_url|check_proxies_automatically|delete_bad_proxies_automatically)$/],
  ['LOGS', /^(log_.*|show_new_events|clear_logs_on_exit)$/],
  ['SCHEDULER', /^(auto_update|use_web_update|update_.*|auto_check|check_mode|check_days)$/],
  ['PROXY LIST', /^(location_display_form|take_locations|import_.*)$/],
];

const label = (name) => name.replace(/_/g, ' ').toUpperCase();

function groupOf(name) {
  const g = GROUPS.find(([, re]) => re.test(name));
  return g ? g[0] : 'OTHER';
}

export function mount(root) {
  // The agent's own values may lie outside a field's range (a port of 0 for no tunnel): the
  // browser's own checks would refuse the form, the correction below is the pages' one.
  const form = h('form', {class: 'settings', id: 'settings-form', novalidate: true});
  const applied = h('div', {id: 'settings-applied', 'aria-live': 'polite'});
  root.append(form, applied);
  const controls = new Map();

  function control(s) {
    if (s.kind === 'flag') {
      const c = checkbox(label(s.name), s.value, {name: s.name});
      return {el: c.el, read: () => c.input.checked, write: (v) => { c.input.checked = !!v; }};
    }
    const input = h('input', {name: s.name, autocomplete: 'off', spellcheck: 'false'});
    let help;
    if (s.kind === 'number') {
      input.type = 'number';
      input.inputMode = 'numeric';
      input.min = s.lower;
      input.max = s.upper;
      help = `${s.lower} TO ${s.upper}${s.default !== undefined ? `, DEFAULT ${s.default}` : ''}`;
      // The page's correction: out of range becomes the nearest end.
      input.addEventListener('change', () => {
        const n = Math.trunc(Number(input.value));
        const fixed = Number.isFinite(n) ? Math.min(s.upper, Math.max(s.lower, n)) : s.lower;
        if (String(fixed) !== input.value) {
          input.value = fixed;
          say(`${label(s.name)} BROUGHT INTO ITS RANGE: ${fixed}.`);
        }
      });
    } else {
      input.type = s.kind === 'secret' ? 'password' : 'text';
      if (s.kind === 'secret') {
        input.autocomplete = 'new-password';
        help = 'LEAVE AS IT IS TO KEEP THE PASSWORD.';
      }
    }
    input.value = s.value;
    return {el: field(label(s.name), input, help),
      read: () => (s.kind === 'number' ? Number(input.value) : input.value),
      write: (v) => { input.value = v; }};
  }

  async function load() {
    const {settings} = await get('/v1/settings?describe=1');
    const groups = new Map();
    for (const s of settings) {
      const g = groupOf(s.name);
      if (!groups.has(g)) groups.set(g, []);
      groups.get(g).push(s);
    }
    clear(form);
    controls.clear();
    for (const [name] of [...GROUPS, ['OTHER']]) {
      const list = groups.get(name);
      if (!list) continue;
      const made = (s) => {
        const c = control(s);
        controls.set(s.name, {...c, initial: c.read()});
        return c.el;
      };
      const flags = list.filter((s) => s.kind === 'flag');
      const others = list.filter((s) => s.kind !== 'flag');
      form.append(panel(name,
        flags.length ? h('div', {class: 'settings-flags'}, flags.map(made)) : null,
        others.length ? h('div', {class: 'settings-grid'}, others.map(made)) : null));
    }
    form.append(h('div', {class: 'actions sticky'}, h('button', {type: 'submit'}, 'APPLY'),
      h('button', {type: 'reset'}, 'UNDO CHANGES')));
  }

  form.addEventListener('reset', (e) => {
    e.preventDefault();
    for (const c of controls.values()) c.write(c.initial);
  });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const change = {};
    for (const [name, c] of controls) if (c.read() !== c.initial) change[name] = c.read();
    if (!Object.keys(change).length) {
      say('NOTHING CHANGED.');
      return;
    }
    const r = await attempt(() => put('/v1/settings', change));
    if (!r) return;
    for (const [name, value] of Object.entries(r.applied)) {
      const c = controls.get(name);
      if (c) {
        c.write(value);
        c.initial = c.read();
      }
    }
    fill(applied, panel('APPLIED', h('ul', {},
      Object.entries(r.applied).map(([k, v]) => h('li', {text: `${label(k)}: ${v}`})),
      (r.messages || []).map((m) => h('li', {class: 'note', text: `${m.title} ${m.text}`})))));
    say('SETTINGS APPLIED.');
  });

  load().catch((err) => say(err.message, true));
  return null;
}
