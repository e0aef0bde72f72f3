// The page's service worker: keeps one whole build of the page for play
// without the network. BUILD, written above this by the build, names every
// file of the build with its SHA-256; its version is a hash of them all.
// A build is kept whole or not at all: each file must match its hash, and
// storage that fills up leaves nothing half-kept. A newer build waits while a
// page of the old one is open, and takes over when the only page reloads, so
// that no page ever runs a mix of two builds. A page that cannot unpack the
// game's compressed files registers this worker with "?plain": it then keeps
// the plain files, which such a page loads.
'use strict';

const CACHE_PREFIX = 'quarzo-';
const PLAIN = new URL(self.location.href).searchParams.has('plain');
const KEPT = BUILD.files.map((file) => (PLAIN && file.plain ? file.plain : file));
const CACHE = CACHE_PREFIX + BUILD.version + (PLAIN ? '-plain' : '');
const PAGE = 'index.html';
const TAKE_OVER = 'take over';
const RELOAD = '<!doctype html><meta http-equiv="refresh" content="0">';

const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

// no-cache: the server is asked each time, so an HTTP-cached copy serves only while it is current.
// A server that sends a .gz with Content-Encoding: gzip has the browser unpack
// it: those bytes are then the build's plain file, and are kept as they came
// (the page's loader takes either).
async function fetchVerified(file) {
  const response = await fetch(file.url, { cache: 'no-cache' });
  if (!response.ok) throw new Error(`${file.url}: ${response.status}`);
  const bytes = await response.arrayBuffer();
  const hash = hex(await crypto.subtle.digest('SHA-256', bytes));
  if (hash !== file.sha256 && !(file.plain && hash === file.plain.sha256)) throw new Error(`${file.url} is of another build`);
  const headers = new Headers(response.headers);
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  return new Response(bytes, { headers });
}

async function keepBuild() {
  const responses = await Promise.all(KEPT.map(fetchVerified));
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(KEPT.map((file, i) => cache.put(file.url, responses[i])));
  } catch (error) {
    await caches.delete(CACHE);
    throw error;
  }
}

async function dropOtherBuilds() {
  const names = await caches.keys();
  await Promise.all(names.filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE).map((name) => caches.delete(name)));
}

// The waiting build takes over when the page being loaded is the only one;
// the page then loads again, from the new build.
async function takeOverReload() {
  const waiting = self.registration.waiting;
  if (!waiting) return null;
  const pages = await self.clients.matchAll({ type: 'window' });
  if (pages.length > 1) return null;
  waiting.postMessage(TAKE_OVER);
  return new Response(RELOAD, { headers: { 'Content-Type': 'text/html; charset=utf-8' } });
}

function keptName(request) {
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (request.mode === 'navigate' && url.pathname === scope.pathname) return PAGE;
  const inScope = url.origin === scope.origin && url.pathname.startsWith(scope.pathname);
  return inScope ? url.pathname.slice(scope.pathname.length) : null;
}

async function respond(request) {
  if (request.mode === 'navigate') {
    const reload = await takeOverReload();
    if (reload) return reload;
  }
  const cache = await caches.open(CACHE);
  return (await cache.match(keptName(request))) || fetch(request);
}

self.addEventListener('install', (event) => event.waitUntil(keepBuild()));
self.addEventListener('activate', (event) => event.waitUntil(dropOtherBuilds()));
self.addEventListener('message', (event) => {
  if (event.data === TAKE_OVER) self.skipWaiting();
});
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || keptName(event.request) === null) return;
  event.respondWith(respond(event.request));
});
