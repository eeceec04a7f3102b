// A web ATM page: a transfer, then a purchase, on the card in the reader.
// Every outcome goes to the console as one "name=value" line for the test
// that runs this page.
var reader = "Virtual PCD 00 00";

function report(name, value) {
    console.log(name + "=" + value);
}

function step(name, result) {
    report(name, result);
    report(name + ".uiSW12", plugin.uiSW12);
    return result;
}

function setInputs(pageData) {
    plugin.Pin = "123456";
    plugin.curAccntIndex = 1;
    plugin.money = "1234500";
    plugin.FdId = "FD000001";
    plugin.FdChkCode = "CHK00001";
    plugin.DateTime = "20261218093000";
    plugin.ImprtAccnt = "9999888877776666";
    plugin.AcceptNo = "8120001";
    plugin.OptionData1 = pageData;
}

function reportOutputs(prefix) {
    report(prefix + ".Account", plugin.Account);
    report(prefix + ".PCode", plugin.PCode);
    report(prefix + ".ICC", plugin.ICC);
    report(prefix + ".TACLen", plugin.TACLen);
    report(prefix + ".TAC", plugin.TAC);
    report(prefix + ".MAC", plugin.OptionData1);
}

step("ConnectReader", plugin.ConnectReader());
step("ListReaders", plugin.ListReaders());
plugin.baReaderName = reader;
report("isPullPlugReader", plugin.isPullPlugReader);
step("ConnectCard", plugin.ConnectCard());

setInputs("E2E-TRANSFER-0001");
step("FiscCardTransfer", plugin.FiscCardTransfer());
reportOutputs("transfer");

setInputs("E2E-PURCHASE-0001");
step("FiscCardExpense", plugin.FiscCardExpense());
reportOutputs("purchase");

step("DisConnectCard", plugin.DisConnectCard());
step("DisConnectReader", plugin.DisConnectReader());
