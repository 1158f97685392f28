// A line chart of the last minutes, drawn as SVG elements (no markup is parsed). Series are
// [{name, class, values}], values per sample; the newest sample is at the right.

const SVG = 'http://www.w3.org/2000/svg';

function svg(tag, attrs = {}) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

export function lineChart({label, series, capacity, format}) {
  const width = 600;
  const height = 180;
  const pad = {left: 64, right: 8, top: 10, bottom: 22};
  const root = svg('svg', {viewBox: `0 0 ${width} ${height}`, role: 'img', class: 'chart',
    'aria-label': label, preserveAspectRatio: 'none'});
  const title = svg('title');
  title.textContent = label;
  root.append(title);

  let peak = 0;
  for (const s of series) for (const v of s.values) peak = Math.max(peak, v);
  root.setAttribute('data-peak', String(peak));
  const top = peak > 0 ? peak * 1.1 : 1;
  const plotW = width - pad.left - pad.right;
  const plotH = height - pad.top - pad.bottom;
  const x = (i) => pad.left + (plotW * (capacity - 1 - i)) / Math.max(1, capacity - 1);
  const y = (v) => pad.top + plotH - (plotH * v) / top;

  for (const f of [0, 0.5, 1]) {
    const gy = pad.top + plotH * (1 - f);
    root.append(svg('line', {x1: pad.left, x2: width - pad.right, y1: gy, y2: gy, class: 'grid'}));
    const t = svg('text', {x: pad.left - 6, y: gy + 4, 'text-anchor': 'end', class: 'axis'});
    t.textContent = format(top * f);
    root.append(t);
  }
  const minutes = Math.round(capacity / 60);
  const left = svg('text', {x: pad.left, y: height - 6, class: 'axis'});
  left.textContent = `${minutes} MIN AGO`;
  const right = svg('text', {x: width - pad.right, y: height - 6, 'text-anchor': 'end',
    class: 'axis'});
  right.textContent = 'NOW';
  root.append(left, right);

  for (const s of series) {
    // values[0] is the oldest kept; draw from the right edge backwards.
    const n = s.values.length;
    const points = s.values.map((v, i) => `${x(n - 1 - i).toFixed(1)},${y(v).toFixed(1)}`);
    if (points.length > 1)
      root.append(svg('polyline', {points: points.join(' '), class: `line ${s.class}`}));
  }
  return root;
}
