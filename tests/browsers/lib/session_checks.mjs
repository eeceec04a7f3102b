// What a good web ATM session's transcript holds, for every browser.
import assert from 'node:assert/strict';

// The example page's calls, in order; each gives back 0.
export const SESSION_CALLS = ['ConnectReader', 'ListReaders', 'ConnectCard', 'FiscListAccounts', 'GenRandomNumber',
                              'AuthenServer', 'VerifyPIN', 'FiscCardInquiry', 'FiscCardTransfer', 'DisConnectCard'];
// The calls whose card answer counts: uiSW12 90 00.
const CARD_JUDGES = new Set(['VerifyPIN', 'FiscCardInquiry', 'FiscCardTransfer']);

export function checkSession(lines, calls) {
  const transcript = lines.join('\n');
  const made = [];
  lines.forEach((line, i) => {
    const call = /^call (\w+)\(\) = (-?\d+)/.exec(line);
    if (!call) return;
    made.push(call[1]);
    assert.equal(Number(call[2]), 0, `${line}\n${lines[i + 1]}`);
    if (CARD_JUDGES.has(call[1])) assert.match(lines[i + 1], /^ {5}uiSW12 = 36864 = 0x9000: /, `${line}\n${lines[i + 1]}`);
  });
  assert.deepEqual(made, calls, transcript);
  assert.match(transcript, /^server POST auth random=[0-9A-F]{16} -> 200: [0-9A-F]{32}$/m);
  assert.match(transcript, /^server POST verify tac=[0-9A-F]{16}&data=ORDER0001&mac=[0-9A-F]{64} -> 200: MAC verified/m);
  assert.match(transcript, /^read account0 = "0000123456789012"$/m);
  assert.match(transcript, /^read TACLen = "8"$/m);
  // The PIN and its block never show.
  assert.match(transcript, /^set Pin = \(6 characters, not shown\)$/m);
  assert.doesNotMatch(transcript, /123456F|set (Pin|baBuf) = "/);
}
