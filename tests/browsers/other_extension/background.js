// Another extension in the same browser. The test runs tryToReach(ID) in
// this worker: a port and a one-shot message to the web ATM extension, as
// the page library would send them, and what came back within a second.
globalThis.tryToReach = (id) => new Promise((resolve) => {
  const heard = [];
  const port = chrome.runtime.connect(id, { name: 'webatm' });
  port.onMessage.addListener((message) => heard.push(message));
  port.postMessage({ kind: 'open' });
  port.postMessage({ kind: 'request', request: { type: 'call', id: 1, method: 'ConnectReader' } });
  chrome.runtime.sendMessage(id, { kind: 'open' }, (answer) => {
    void chrome.runtime.lastError;
    if (answer !== undefined) heard.push(answer);
  });
  setTimeout(() => resolve(heard), 1000);
});
