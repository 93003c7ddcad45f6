import { Marked } from 'marked';
const m = new Marked({ gfm: true, breaks: true });
for (const s of JSON.parse(process.argv[2])) { const t = m.lexer(s); console.log(JSON.stringify(s), '=>', JSON.stringify(t.map(x => [x.type, x.text ?? x.raw])), JSON.stringify(m.parse(s))); }
