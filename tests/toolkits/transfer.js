// A transfer on the card in the reader named by the page address's
// "reader" parameter (the emulated card by default); each outcome goes to
// the console as one "name=value" line for the test that runs this page.
var reader = "Virtual PCD 00 00";
var exempt = location.search.indexOf("exempt=1") >= 0;  // the reader cannot report removal
var purchase = location.search.indexOf("purchase=1") >= 0;

function step(name, result) {
    console.log(name + "=" + result);
    console.log(name + ".uiSW12=" + plugin.uiSW12);
}

step("ConnectReader", plugin.ConnectReader());
step("ListReaders", plugin.ListReaders());
if (exempt) plugin.noPullPlugReader = reader;
plugin.baReaderName = reader;
step("ConnectCard", plugin.ConnectCard());
plugin.Pin = "123456";
plugin.curAccntIndex = 1;
plugin.money = "1234500";
plugin.FdId = "FD000001";
plugin.FdChkCode = "CHK00001";
plugin.DateTime = "20261218093000";
plugin.ImprtAccnt = "9999888877776666";
plugin.AcceptNo = "8120001";
plugin.OptionData1 = "TOOLKIT-E2E";
if (purchase) {
    step("FiscCardExpense", plugin.FiscCardExpense());
} else {
    step("FiscCardTransfer", plugin.FiscCardTransfer());
}
step("DisConnectCard", plugin.DisConnectCard());
step("DisConnectReader", plugin.DisConnectReader());
