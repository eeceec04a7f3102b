// A page script for the plug-in in the browser stand-in: the PIN on the
// reader's pad (PinEntry 2) for a check, a wrong and a right one, a change
// and a check with the new PIN; the page never gives a PIN.
plugin.ConnectReader();
plugin.ListReaders();
plugin.baReaderName = 'Emulated PIN pad 00 00';
plugin.ConnectCard();
plugin.PinEntry = 2;
plugin.bPq = 16;
plugin.VerifyPIN();
plugin.VerifyPIN();
plugin.ChangePIN();
plugin.VerifyPIN();
console.log('Pin = "' + plugin.Pin + '", baBuf = "' + plugin.baBuf + '"');
plugin.DisConnectCard();
