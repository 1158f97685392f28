// The dashboard's frame: the login form, the page links and the page shown for the address's
// #name. Each page module exports mount(container) and returns a function that ends its work.

import {ApiError, get, setToken, token, whenLoggedOut} from './api.js';
import {clear, h} from './dom.js';
import * as overview from './page-overview.js';
import * as proxies from './page-proxies.js';
import * as chains from './page-chains.js';
import * as finder from './page-finder.js';
import * as events from './page-events.js';
import * as settings from './page-settings.js';

const pages = {overview, proxies, chains, finder, events, settings};

const nav = document.getElementById('nav');
const logout = document.getElementById('logout');
const login = document.getElementById('login');
const loginForm = document.getElementById('login-form');
const loginError = document.getElementById('login-error');
const tokenInput = document.getElementById('token');
const pageRoot = document.getElementById('page');
const main = document.getElementById('main');

let unmount = null;

function showLogin(message = '') {
  if (unmount) unmount();
  unmount = null;
  clear(pageRoot);
  nav.hidden = true;
  logout.hidden = true;
  login.hidden = false;
  loginError.textContent = message;
  document.title = 'LOG IN - ORVANDELQUISTRAM';
  tokenInput.focus();
}

function showPage() {
  const name = location.hash.slice(1) || 'overview';
  const page = pages[name] || overview;
  if (unmount) unmount();
  clear(pageRoot);
  login.hidden = true;
  nav.hidden = false;
  logout.hidden = false;
  for (const a of nav.querySelectorAll('a')) {
    if (a.getAttribute('href') === `#${name}`) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
  const heading = h('h1', {text: page.title, tabindex: '-1'});
  pageRoot.append(heading);
  document.title = `${page.title} - ORVANDELQUISTRAM`;
  unmount = page.mount(pageRoot) || null;
  if (document.activeElement && nav.contains(document.activeElement)) heading.focus();
}

async function tryToken(value) {
  setToken(value);
  try {
    await get('/v1/status');
    return '';
  } catch (e) {
    setToken('');
    if (e instanceof ApiError && e.status === 401) return 'THIS TOKEN IS NOT THE AGENT\'S.';
    return e.message;
  }
}

loginForm.addEventListener('submit', async (event) => {
  event.preventDefault();
  loginError.textContent = '';
  const error = await tryToken(tokenInput.value.trim());
  tokenInput.value = '';
  if (error) {
    showLogin(error);
    return;
  }
  showPage();
  main.focus();
});

logout.addEventListener('click', () => {
  setToken('');
  showLogin();
});

whenLoggedOut(() => {
  if (!token()) return;
  setToken('');
  showLogin('THE AGENT NO LONGER TAKES THIS TOKEN. LOG IN AGAIN.');
});

window.addEventListener('hashchange', () => {
  if (token()) showPage();
});

if (token()) showPage();
else showLogin();
