// A page's first steps with the plug-in object: read some start values, set
// transaction inputs and read back what the plug-in made of them, call a
// method, and see how a failed call reaches the page.
//
//   webatm-browser --url https://<allowed host>/atm/ examples/properties_tour.js
console.log('page ' + window.location.href);
console.log('SupportURL = ' + plugin.SupportURL);

// Integers come back as numbers, texts as strings.
console.log('iNoR = ' + plugin.iNoR + ' (' + typeof plugin.iNoR + ')');
console.log('InquiryTxnID = ' + plugin.InquiryTxnID + ' (' + typeof plugin.InquiryTxnID + ')');

// The PIN is kept filled with F to 16 characters, its length aside.
plugin.Pin = '123456';
console.log('Pin = ' + plugin.Pin);

// The amount in its message form: 14 characters, filled with 0.
plugin.money = '1234500';
console.log('money = ' + plugin.money);

// Integer properties take numbers; a fraction is cut.
plugin.curAccntIndex = 2.9;
console.log('curAccntIndex = ' + plugin.curAccntIndex);
plugin.iDisConnectType = 7;
console.log('iDisConnectType = ' + plugin.iDisConnectType);
plugin.MerchantID = 'ABC';
console.log('MerchantID = ' + plugin.MerchantID);

// A method gives back its result code as a number.
var rc = plugin.ConnectReader();
console.log('ConnectReader() = ' + rc + ' (' + typeof rc + ')');

// GetStatus is a method name without an operation: the call fails.
try {
    plugin.GetStatus();
    console.log('GetStatus() returned');
} catch (e) {
    console.log('GetStatus() failed: ' + e.message);
}

// The object called as a function.
console.log('plugin() = ' + plugin());
alert('tour done');
