// A module with the export forms pages use.
import { shout } from './words.js';
export const greeting = 'hello';
export function greet(name) { return `${greeting}, ${name}`; }
export default class Greeter {
    constructor(name) { this.name = name; }
    loudly() { return shout(greet(this.name)); }
}
export * from './words.js';
export const where = import.meta.url.replace(/^.*\//, '');
