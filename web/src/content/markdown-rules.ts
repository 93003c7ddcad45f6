// marked's rules, run so that the time a text takes grows with its length in the page's engine too.
//
// JavaScriptCore matches expressions that its compiler cannot take with a far slower interpreter.
// Two things follow for marked's rules there. A rule anchored at the start of the text that fails
// is still tried at every later position before it gives up, so each failed attempt costs the
// length of the rest of the text and lexing a document costs its length squared. And the GFM
// setext-heading rule, which tries every line of a paragraph for an underline, takes microseconds
// a character even in one attempt. The rules below match what marked's own rules match, the same
// way, in linear time: anchored rules are only ever tried at the start, and the setext heading is
// found line by line with the rule's own parts.
import { Tokenizer, type MarkedOptions, type Rules } from 'marked';

/** The top-level alternatives of an expression's source. */
export function topAlternatives(source: string): string[] {
  const alternatives: string[] = [];
  let depth = 0;
  let inClass = false;
  let start = 0;
  for (let i = 0; i < source.length; i += 1) {
    const char = source[i];
    if (char === '\\') {
      i += 1;
    } else if (inClass) {
      if (char === ']') inClass = false;
    } else if (char === '[') {
      inClass = true;
    } else if (char === '(') {
      depth += 1;
    } else if (char === ')') {
      depth -= 1;
    } else if (char === '|' && depth === 0) {
      alternatives.push(source.slice(start, i));
      start = i + 1;
    }
  }
  alternatives.push(source.slice(start));
  return alternatives;
}

/** Whether `rule` can only ever match at the start of the text it is given. */
export function anchoredAtStart(rule: RegExp): boolean {
  return (
    !rule.multiline &&
    !rule.global &&
    topAlternatives(rule.source).every((alternative) => alternative.startsWith('^'))
  );
}

/**
 * A rule anchored at the start, tried only there: the same matches, without the engine trying
 * every other position of the text before it fails.
 */
export class FromStart extends RegExp {
  constructor(rule: RegExp) {
    super(rule.source, rule.sticky ? rule.flags : `${rule.flags}y`);
  }

  override exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0;
    return super.exec(text);
  }
}

/** Where the group that opens at `open` closes, or -1. */
function groupEnd(source: string, open: number): number {
  let depth = 0;
  let inClass = false;
  for (let i = open; i < source.length; i += 1) {
    const char = source[i];
    if (char === '\\') {
      i += 1;
    } else if (inClass) {
      if (char === ']') inClass = false;
    } else if (char === '[') {
      inClass = true;
    } else if (char === '(') {
      depth += 1;
    } else if (char === ')') {
      depth -= 1;
      if (depth === 0) return i;
    }
  }
  return -1;
}

interface SetextParts {
  /** What the first line must not start with. */
  opening: RegExp;
  /** What a later line of the heading's text must not start with. */
  interrupting: RegExp;
  /** The underline, from the line break before it. */
  underline: RegExp;
}

const PARTS_OPEN = '^(?!';
const LINE_OPEN = '((?:.|\\n(?!';
const LINE_CLOSE = ')+?)';

/**
 * The parts of marked's setext-heading rule, which reads "^(?!opening)((?:.|\n(?!interrupting))+?)
 * underline"; null when the rule is not of that form.
 */
export function setextParts(rule: RegExp): SetextParts | null {
  const source = rule.source;
  if (!source.startsWith(PARTS_OPEN) || rule.flags.replace(/[dy]/g, '') !== '') return null;
  const openingEnd = groupEnd(source, 1);
  if (openingEnd < 0) return null;
  const rest = source.slice(openingEnd + 1);
  if (!rest.startsWith(LINE_OPEN)) return null;
  const lineEnd = groupEnd(rest, LINE_OPEN.length - 4);
  if (lineEnd < 0) return null;
  const tail = rest.slice(lineEnd + 1);
  if (!tail.startsWith(LINE_CLOSE)) return null;
  const underline = tail.slice(LINE_CLOSE.length);
  if (!underline.startsWith('\\n')) return null;
  return {
    opening: new RegExp(`(?:${source.slice(PARTS_OPEN.length, openingEnd)})`, 'y'),
    interrupting: new RegExp(`(?:${rest.slice(LINE_OPEN.length, lineEnd)})`, 'y'),
    underline: new RegExp(underline, 'y'),
  };
}

// What "." does not match besides the line break, which the rule handles on its own.
const OTHER_LINE_TERMINATOR = /[\r\u2028\u2029]/;

function matchAt(pattern: RegExp, text: string, at: number): RegExpExecArray | null {
  pattern.lastIndex = at;
  return pattern.exec(text);
}

/**
 * marked's setext-heading rule, found line by line: from the start, each line break is either
 * followed by the underline (the heading ends there, as the rule's lazy repetition ends at the
 * first underline) or must be followed by a line that does not interrupt the paragraph. Answers
 * what the rule's own match would: the whole heading, its text and the underline's character run.
 */
export class SetextHeading extends RegExp {
  readonly #parts: SetextParts;

  constructor(rule: RegExp, parts: SetextParts) {
    super(rule.source, rule.flags);
    this.#parts = parts;
  }

  override exec(text: string): RegExpExecArray | null {
    const parts = this.#parts;
    if (matchAt(parts.opening, text, 0)) return null;
    let from = 0;
    for (;;) {
      const lineBreak = text.indexOf('\n', from);
      if (lineBreak < 0) return null;
      if (OTHER_LINE_TERMINATOR.test(text.slice(from, lineBreak))) return null;
      if (lineBreak > 0) {
        const underline = matchAt(parts.underline, text, lineBreak);
        if (underline) {
          const end = lineBreak + underline[0].length;
          const found = [text.slice(0, end), text.slice(0, lineBreak), ...underline.slice(1)];
          return Object.assign(found, {
            index: 0,
            input: text,
            groups: undefined,
          }) as unknown as RegExpExecArray;
        }
      }
      if (matchAt(parts.interrupting, text, lineBreak + 1)) return null;
      from = lineBreak + 1;
    }
  }
}

const SETEXT_RULES = new Set(['lheading', 'lheadingAfterDef']);

function linearTable<T extends Record<string, RegExp>>(table: T): T {
  const out: Record<string, RegExp> = {};
  for (const [name, rule] of Object.entries(table)) {
    const parts = SETEXT_RULES.has(name) ? setextParts(rule) : null;
    if (parts) out[name] = new SetextHeading(rule, parts);
    else if (anchoredAtStart(rule)) out[name] = new FromStart(rule);
    else out[name] = rule;
  }
  return out as T;
}

const linearTables = new WeakMap<object, Record<string, RegExp>>();

function linearOf<T extends Record<string, RegExp>>(table: T): T {
  let linear = linearTables.get(table);
  if (!linear) {
    linear = linearTable(table);
    linearTables.set(table, linear);
  }
  return linear as T;
}

/** marked's rule tables with the rules above in place of the ones they stand for. */
export function linearRules(rules: Rules): Rules {
  return { other: rules.other, block: linearOf(rules.block), inline: linearOf(rules.inline) };
}

/**
 * A tokenizer that runs marked's own tokenizing with the rules above: each lexer hands its
 * tokenizer the rule tables of its options, and this one keeps their linear counterparts.
 */
export class LinearTimeTokenizer extends Tokenizer {
  constructor(options?: MarkedOptions) {
    super(options);
    let rules = this.rules;
    Object.defineProperty(this, 'rules', {
      configurable: true,
      enumerable: true,
      get: () => rules,
      set: (given: Rules) => {
        rules = given ? linearRules(given) : given;
      },
    });
  }
}
