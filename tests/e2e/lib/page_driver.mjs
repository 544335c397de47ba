// Watching and working a page that is not the test's own (the stand-in service's demo app): a
// script added to the page's <head> reports what the page shows, as a snapshot of chosen
// elements, and carries out the steps the test queues — fill a field, click a button, submit a
// form, scroll to an element — through the page's own elements, so the page's own handlers run as for a user.
//
// The page talks to a control server of the test's on another port of 127.0.0.1 (CORS), so the
// page's own origin serves nothing but the page.
import http from 'node:http';
import { waitFor } from './wait.mjs';

// Runs in the page: `watch` maps a name to a selector plus what to read of each match.
function driver(control, watch) {
  let drawn = 0;  // frames drawn after a reveal
  const read = (el, what) => {
    if (what === 'text') return el.textContent.trim();
    if (what === 'dataset') return { ...el.dataset };
    return el.getAttribute(what);
  };
  const snapshot = () => {
    const out = {
      path: location.pathname,
      shell: window.__MVN_SHELL__ ?? null,
      api: typeof window.__MVN_API__,
      scrollY: window.scrollY,
      drawn,
    };
    for (const [name, [selector, what]] of Object.entries(watch)) {
      out[name] = [...document.querySelectorAll(selector)].map((el) => read(el, what));
    }
    return out;
  };
  const perform = ({ action, selector, value }) => {
    const el = document.querySelector(selector);
    if (!el) return;
    if (action === 'fill') {
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    } else if (action === 'click') {
      el.click();
    } else if (action === 'submit') {
      el.requestSubmit();
    } else if (action === 'reveal') {
      el.scrollIntoView({ block: 'start' });
      // The second frame callback runs once the frame with the scrolled view has been drawn.
      requestAnimationFrame(() => requestAnimationFrame(() => { drawn += 1; }));
    }
  };
  const beat = () => fetch(control, { method: 'POST', body: JSON.stringify(snapshot()) })
    .then((r) => r.json()).then((steps) => steps.forEach(perform)).catch(() => {});
  addEventListener('DOMContentLoaded', () => {
    beat();
    setInterval(beat, 250);
  });
}

export async function startPageDriver({ pageOrigin, watch }) {
  const steps = [];
  let latest = null;
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (s) => { body += s; });
    req.on('end', () => {
      try { latest = { ...JSON.parse(body), at: Date.now() }; } catch { /* not the page's */ }
      res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': pageOrigin })
        .end(JSON.stringify(steps.splice(0)));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const control = `http://127.0.0.1:${server.address().port}/`;
  return {
    head: `<script>(${driver})(${JSON.stringify(control)}, ${JSON.stringify(watch)});</script>`,
    latest: () => latest,
    // Waits for a snapshot newer than any step queued so far for which pred holds.
    until(pred, what) {
      const after = Date.now();
      return waitFor(() => latest && latest.at > after && pred(latest) && latest, { what: `the page to show ${what}` });
    },
    fill(selector, value) { steps.push({ action: 'fill', selector, value }); },
    click(selector) { steps.push({ action: 'click', selector }); },
    submit(selector) { steps.push({ action: 'submit', selector }); },
    reveal(selector) { steps.push({ action: 'reveal', selector }); },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
