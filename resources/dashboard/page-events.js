// EVENTS: a live tail of the event log with a type filter and a search.

import {del, followEvents, get, query} from './api.js';
import {attempt, button, checkbox, fill, field, h, panel, select, time} from './dom.js';

export const title = 'EVENTS';

const TYPES = ['', 'REQUEST', 'ERROR', 'UPDATE', 'CHECK'];
const KEEP = 500;

export function mount(root) {
  const type = select(TYPES.map((t) => [t, t || 'ALL']), '');
  const search = h('input', {type: 'search', placeholder: 'TEXT'});
  const live = checkbox('LIVE', true);
  const form = h('form', {class: 'inline', role: 'search', 'aria-label': 'FILTER EVENTS'},
    field('TYPE', type), field('SEARCH', search), h('button', {type: 'submit'}, 'SHOW'), live.el,
    button('CLEAR EVENTS', async () => {
      const t = type.value;
      if (!window.confirm(t ? `CLEAR EVERY ${t} EVENT?` : 'CLEAR EVERY EVENT?')) return;
      await attempt(() => del(`/v1/events${query({type: t})}`), 'EVENTS CLEARED.');
      restart();
    }, {class: 'danger'}));
  const streamState = h('p', {class: 'note', id: 'stream-state'});
  const list = h('ol', {class: 'events', id: 'event-list', reversed: true,
    'aria-label': 'EVENTS, NEWEST FIRST'});
  root.append(panel('EVENT LOG', form, streamState, list));

  function row(e) {
    return h('li', {class: `event ${e.type}`},
      h('span', {class: 'etype', text: e.type}), ' ',
      h('time', {text: time(e.time)}), ' ',
      h('span', {class: 'desc', text: e.description}));
  }

  let controller = null;
  async function restart() {
    if (controller) controller.abort();
    controller = new AbortController();
    const signal = controller.signal;
    const params = {type: type.value, search: search.value.trim()};
    const data = await get(`/v1/events${query({...params, limit: 200})}`);
    if (signal.aborted) return;
    fill(list, data.events.reverse().map(row));
    if (!live.input.checked) {
      streamState.textContent = 'PAUSED.';
      return;
    }
    followEvents(params, (e) => {
      list.prepend(row(e));
      while (list.children.length > KEEP) list.lastChild.remove();
    }, signal, (open) => {
      streamState.textContent = open ? 'FOLLOWING NEW EVENTS.' : 'THE EVENT STREAM IS CLOSED; TRYING AGAIN.';
    });
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    restart();
  });
  type.addEventListener('change', () => restart());
  live.input.addEventListener('change', () => restart());
  restart();
  return () => { if (controller) controller.abort(); };
}
