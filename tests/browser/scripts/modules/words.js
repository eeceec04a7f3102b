const shout = (text) => text.toUpperCase() + '!';
const whisper = (text) => text.toLowerCase();
export { shout, whisper as quietly };
