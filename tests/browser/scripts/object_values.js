// A page's own objects handed to the plug-in's properties, as the reference
// says: an integer property takes an object as 0, a text property refuses it.
plugin.curAccntIndex = 5;
plugin.curAccntIndex = { index: 3 };
console.log('integer property given an object: ' + plugin.curAccntIndex);
plugin.curAccntIndex = [7];
console.log('integer property given an array: ' + plugin.curAccntIndex);
plugin.FdId = '00000001';
try {
    plugin.FdId = { id: '2' };
    console.log('text property took an object');
} catch (e) {
    console.log('text property refused an object: ' + e.message + '; still ' + plugin.FdId);
}
