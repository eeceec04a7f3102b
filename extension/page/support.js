// The extension's own page (its popup and options page): the self-check
// through the card service, shown to the customer, with the report copied
// for the bank's support; and the wish to trace the next session. Each
// request goes on a native port of its own; no web page can send these
// (the background passes on only get, set and call).
const api = globalThis.browser ?? globalThis.chrome;
const VERDICTS = { ok: ['正常', 'ok'], note: ['注意', 'note'], fail: ['問題', 'problem'] };

let reportText = '';

// One request to the card service, its answer or an error that says why not.
function askHost(request) {
  return new Promise((resolve, reject) => {
    let port;
    try {
      port = api.runtime.connectNative(WEBATM_CONFIG.nativeHost);
    } catch (error) {
      reject(error);
      return;
    }
    let answered = false;
    port.onMessage.addListener((answer) => {
      answered = true;
      port.disconnect();
      if (answer && answer.ok) resolve(answer);
      else reject(new Error(answer?.error?.message ?? 'the card service refused the request'));
    });
    port.onDisconnect.addListener((closed) => {
      if (answered) return;
      const message = (closed && closed.error && closed.error.message) ||
                      (api.runtime.lastError && api.runtime.lastError.message) || 'the card service ended';
      reject(new Error(message));
    });
    port.postMessage(request);
  });
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function bilingual(parent, zh, en) {
  parent.append(document.createTextNode(`${zh} `), element('span', 'en', en));
}

function showLines(lines) {
  const list = document.getElementById('lines');
  list.replaceChildren();
  for (const line of lines) {
    const item = element('li', line.verdict);
    item.dataset.key = line.key;
    const [zh, en] = VERDICTS[line.verdict] ?? VERDICTS.fail;
    item.append(element('span', 'verdict', `${zh} ${en}`));
    bilingual(item, line.zh, line.en);
    if (line.doZh) {
      const todo = element('span', 'todo', '→ ');
      bilingual(todo, line.doZh, line.doEn);
      item.append(todo);
    }
    list.append(item);
  }
}

function showSummary(zh, en, className) {
  const summary = document.getElementById('summary');
  summary.className = `summary ${className}`;
  summary.replaceChildren();
  bilingual(summary, zh, en);
}

async function runCheck() {
  document.getElementById('copy').disabled = true;
  document.getElementById('copied').hidden = true;
  showSummary('檢查中…', 'Checking…', '');
  try {
    const answer = await askHost({ type: 'check', id: 1 });
    showLines(answer.lines);
    reportText = answer.text;
    if (answer.allWell) showSummary('一切正常。', 'All is well.', 'well');
    else showSummary(`發現 ${answer.problems} 個問題，請依照下列說明處理。`,
                     `${answer.problems} problem(s) found: see what to do below.`, 'problems');
  } catch (error) {
    // Without the card service there is nothing to ask: that is the finding.
    showLines([{ verdict: 'fail', key: 'host-missing',
      zh: `無法啟動卡片服務 ${WEBATM_CONFIG.nativeHost}（${error.message}）。`,
      en: `The card service ${WEBATM_CONFIG.nativeHost} cannot be started (${error.message}).`,
      doZh: '請安裝銀行提供的卡片服務套件，然後重新啟動瀏覽器。',
      doEn: 'Install the card service package from your bank, then restart the browser.' }]);
    reportText = `web ATM card service: ${WEBATM_CONFIG.nativeHost} cannot be started: ${error.message}\n`;
    showSummary('卡片服務沒有安裝或無法啟動。', 'The card service is not installed or cannot start.', 'problems');
  }
  document.getElementById('copy').disabled = false;
}

// The clipboard of the page, or the older way where it is refused.
async function copyReport() {
  try {
    await navigator.clipboard.writeText(reportText);
  } catch {
    const area = element('textarea');
    area.value = reportText;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  document.getElementById('copied').hidden = false;
}

function showTrace(answer) {
  const box = document.getElementById('trace-next');
  box.checked = answer.nextSession;
  box.disabled = false;
  const where = document.getElementById('trace-where');
  where.replaceChildren();
  bilingual(where, `記錄檔存放於 ${answer.folder}，每個記錄檔在一天（${answer.keptHours} 小時）後刪除。`,
            `Traces are kept in ${answer.folder}; each is deleted after a day (${answer.keptHours} hours).`);
  const files = document.getElementById('trace-files');
  files.replaceChildren(...answer.files.map((file) => element('li', '', file)));
}

async function traceState(next) {
  try {
    showTrace(await askHost(next === undefined ? { type: 'trace', id: 2 } : { type: 'trace', id: 2, next }));
  } catch (error) {
    document.getElementById('trace-where').textContent = error.message;
  }
}

document.getElementById('check-again').addEventListener('click', runCheck);
document.getElementById('copy').addEventListener('click', copyReport);
document.getElementById('trace-next').addEventListener('change', (event) => traceState(event.target.checked));
runCheck().then(() => traceState());
