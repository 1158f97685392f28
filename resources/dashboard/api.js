// The control API as the dashboard reaches it: the token in the Authorization header (never a
// cookie, so another site's page cannot send it), kept in this tab's sessionStorage.

const TOKEN_KEY = 'orvandelquistram-token';

export function token() {
  return sessionStorage.getItem(TOKEN_KEY) || '';
}

export function setToken(value) {
  if (value) sessionStorage.setItem(TOKEN_KEY, value);
  else sessionStorage.removeItem(TOKEN_KEY);
}

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// Called when the agent refuses the token (another token was made, say).
let onLoggedOut = () => {};
export function whenLoggedOut(f) {
  onLoggedOut = f;
}

function headers(extra = {}) {
  return {Authorization: `Bearer ${token()}`, ...extra};
}

// body: an object (sent as JSON) or a text (sent as it is).
export async function call(method, path, body) {
  const init = {method, headers: headers(), cache: 'no-store', credentials: 'omit'};
  if (body !== undefined) {
    const text = typeof body === 'string';
    init.body = text ? body : JSON.stringify(body);
    init.headers['Content-Type'] = text ? 'text/plain; charset=utf-8' : 'application/json';
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch {
    throw new ApiError(0, 'THE AGENT DOES NOT ANSWER.');
  }
  const type = res.headers.get('Content-Type') || '';
  const data = type.includes('json') ? await res.json().catch(() => ({})) : await res.text();
  if (res.status === 401) onLoggedOut();
  if (!res.ok) throw new ApiError(res.status, (data && data.error) || String(data) || res.statusText);
  return data;
}

export const get = (path) => call('GET', path);
export const post = (path, body = {}) => call('POST', path, body);
export const put = (path, body) => call('PUT', path, body);
export const patch = (path, body) => call('PATCH', path, body);
export const del = (path, body) => call('DELETE', path, body);

export function query(params) {
  const q = new URLSearchParams();
  for (const [key, value] of Object.entries(params))
    if (value !== undefined && value !== null && value !== '') q.set(key, value);
  const text = q.toString();
  return text ? `?${text}` : '';
}

// Follows the event stream (one JSON event a line) until `signal` aborts; onEvent gets each.
// A stream the agent ends or refuses is opened again after a pause.
export async function followEvents(params, onEvent, signal, onState = () => {}) {
  while (!signal.aborted) {
    try {
      const res = await fetch(`/v1/events/follow${query(params)}`,
        {headers: headers(), cache: 'no-store', credentials: 'omit', signal});
      if (res.status === 401) {
        onLoggedOut();
        return;
      }
      if (!res.ok || !res.body) throw new Error(String(res.status));
      onState(true);
      const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
      let rest = '';
      for (;;) {
        const {value, done} = await reader.read();
        if (done) break;
        rest += value;
        let nl;
        while ((nl = rest.indexOf('\n')) >= 0) {
          const line = rest.slice(0, nl);
          rest = rest.slice(nl + 1);
          if (line.trim()) {
            try {
              onEvent(JSON.parse(line));
            } catch {
              // A line that is no JSON is passed over.
            }
          }
        }
      }
    } catch {
      if (signal.aborted) return;
    }
    onState(false);
    await new Promise((resolve) => setTimeout(resolve, 3000));
  }
}

// Calls `f` now and every `ms` until the returned stop function is called; a slow answer
// never overlaps the next call.
export function every(ms, f) {
  let stopped = false;
  let timer = 0;
  const run = async () => {
    if (stopped) return;
    try {
      await f();
    } catch {
      // The page shows what failed; the next turn tries again.
    }
    if (!stopped) timer = setTimeout(run, ms);
  };
  run();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
