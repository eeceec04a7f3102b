// Secure PIN entry in the PIN window: the page gives no PIN; the person
// types a wrong one, then the right one, then cancels. Each outcome goes to
// the console as "name=value" lines for the test that runs this page.
var reader = "Virtual PCD 00 00";

function step(name, result) {
    console.log(name + "=" + result);
    console.log(name + ".uiSW12=" + plugin.uiSW12);
}

step("ConnectReader", plugin.ConnectReader());
step("ListReaders", plugin.ListReaders());
plugin.baReaderName = reader;
step("ConnectCard", plugin.ConnectCard());
plugin.PinEntry = 1;
plugin.bPq = 16;
step("VerifyPIN.wrong", plugin.VerifyPIN());
step("VerifyPIN.right", plugin.VerifyPIN());
step("VerifyPIN.cancel", plugin.VerifyPIN());
console.log("Pin=" + plugin.Pin + " baBuf=" + plugin.baBuf);
step("DisConnectCard", plugin.DisConnectCard());
step("DisConnectReader", plugin.DisConnectReader());
