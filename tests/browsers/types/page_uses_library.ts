// A page's use of the library, as TypeScript checks it against webatm.d.ts
// (tsc --noEmit, the test pagelib_types_check): the declarations must
// compile, and the errors below must be the ones the types catch.
import { connect, methodResultMeaning, type CardEvent, sw12Meaning, WebATMError, METHODS, PROPERTIES, type CardService } from '../../../pagelib/webatm.js';

async function session(): Promise<boolean> {
  let atm: CardService;
  try {
    atm = await connect({ extensionTimeout: 500, trace: (event) => { if (event.type === 'call') void event.result; } });
  } catch (error) {
    if (error instanceof WebATMError && error.code === 'no-card-service') return false;
    throw error;
  }
  const rc: number = await atm.ConnectReader();
  atm.baReaderName = atm.caReader1;
  atm.curAccntIndex = 1;
  const count: number = atm.iNoR;
  const meaning: string | undefined = sw12Meaning(atm.uiSW12);
  const chinese: string | undefined = methodResultMeaning(rc, 'zh-TW');
  atm.addEventListener('hostended', (event: Event) => void event.type);
  atm.addEventListener('cardremoved', (event: CardEvent) => void event.reader.length);
  const watching: boolean = await atm.watch();
  // @ts-expect-error a card event's reader is a string
  atm.addEventListener('cardinserted', (event) => { const n: number = event.reader; void n; });
  try {
    await atm.ListReaders();
  } catch (error) {
    if (error instanceof WebATMError && (error.code === 'busy' || error.code === 'host-ended')) return false;
  }
  // @ts-expect-error the meanings are in English and Traditional Chinese only
  sw12Meaning(atm.uiSW12, 'fr');
  await atm.settle();
  atm.close();
  // @ts-expect-error a text property takes a string
  atm.money = 1000;
  // @ts-expect-error an integer property takes a number
  atm.bPq = '16';
  // @ts-expect-error GetStatus is no callable method
  await atm.GetStatus();
  return rc === 0 && count >= 0 && meaning !== '' && chinese !== '' && watching && METHODS.length + PROPERTIES.length > 0;
}
void session;
