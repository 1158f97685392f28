// Building the page's elements. Every text the agent sends is put in as text (a proxy's
// location or a finder source may hold markup): nothing here parses HTML.

// h('button', {class: 'x', onclick: f, 'aria-label': 'Y'}, 'text', child, ...)
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) {
      // Handlers are functions; a text would be an inline script the policy refuses anyway.
      if (typeof value === 'function') el.addEventListener(key.slice(2), value);
    } else if (key === 'class') {
      el.className = value;
    } else if (key === 'text') {
      el.textContent = String(value);
    } else if (key === 'value' || key === 'checked' || key === 'selected' || key === 'disabled') {
      el[key] = value;
    } else {
      el.setAttribute(key, value === true ? '' : String(value));
    }
  }
  append(el, children);
  return el;
}

export function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === undefined || child === null || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return el;
}

export function clear(el) {
  el.replaceChildren();
  return el;
}

// Replaces what el holds with children (nodes, texts, lists of them).
export function fill(el, ...children) {
  el.replaceChildren();
  return append(el, children);
}

let nextId = 0;
export function uid(prefix) {
  nextId += 1;
  return `${prefix}-${nextId}`;
}

// A labelled field: the label names the control for assistive technology.
export function field(labelText, control, help) {
  if (!control.id) control.id = uid('f');
  const wrap = h('div', {class: 'field'}, h('label', {for: control.id, text: labelText}), control);
  if (help) {
    const helpEl = h('p', {class: 'help', id: uid('h'), text: help});
    control.setAttribute('aria-describedby', helpEl.id);
    wrap.append(helpEl);
  }
  return wrap;
}

export function checkbox(labelText, checked = false, props = {}) {
  const input = h('input', {type: 'checkbox', checked, id: uid('c'), ...props});
  return {input, el: h('label', {class: 'check', for: input.id}, input, ' ', labelText)};
}

export function select(options, value, props = {}) {
  return h('select', props, options.map(([v, label]) =>
    h('option', {value: v, selected: String(v) === String(value), text: label})));
}

export function button(text, onclick, props = {}) {
  return h('button', {type: 'button', onclick, ...props}, text);
}

// A table: columns [{label, value: row => text|Node, sort: 'key', class}], rows of data.
// Sortable columns get header buttons that tell their order through aria-sort.
export function table({caption, columns, rows, sortKey, order, onSort, rowProps}) {
  const head = h('tr', {}, columns.map((c) => {
    const th = h('th', {scope: 'col', class: c.class});
    if (c.sort && onSort) {
      const active = sortKey === c.sort;
      if (active) th.setAttribute('aria-sort', order === 'desc' ? 'descending' : 'ascending');
      th.append(button([c.label, active ? (order === 'desc' ? ' \u25BC' : ' \u25B2') : ''],
        () => onSort(c.sort), {class: 'sort'}));
    } else {
      th.textContent = c.label;
    }
    return th;
  }));
  const body = h('tbody', {}, rows.map((row) => h('tr', rowProps ? rowProps(row) : {},
    columns.map((c) => h('td', {class: c.class, 'data-label': c.label}, c.value(row))))));
  return h('div', {class: 'table-wrap'},
    h('table', {}, caption ? h('caption', {text: caption}) : null, h('thead', {}, head), body));
}

export function bytes(n) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let v = Number(n) || 0;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v < 10 && i > 0 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

export function time(seconds) {
  const d = new Date(Number(seconds) * 1000);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString();
}

// The status line at the foot of the window, read out by screen readers.
let toastTimer = 0;
export function say(text, isError = false) {
  const toast = document.getElementById('toast');
  toast.textContent = text;
  toast.classList.toggle('error', isError);
  toast.classList.add('shown');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => toast.classList.remove('shown'), isError ? 8000 : 4000);
}

// Runs an API action; a refusal is shown in the agent's own words.
export async function attempt(action, done) {
  try {
    const result = await action();
    if (done) say(typeof done === 'function' ? done(result) : done);
    return result;
  } catch (e) {
    say(e.message, true);
    return undefined;
  }
}

// A section of a page with its heading.
export function panel(title, ...children) {
  const id = uid('p');
  return h('section', {class: 'panel', 'aria-labelledby': id}, h('h2', {id, text: title}),
    children);
}
