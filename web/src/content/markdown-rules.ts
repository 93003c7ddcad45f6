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

// The part of marked's inline link rule after the label: the destination, in angle brackets or
// bare with parentheses nested up to three deep, an optional title, and the closing parenthesis.
// The engine's interpreter takes hundreds of microseconds for it on every link.
const LINK_DESTINATION_AND_TITLE = String.raw`[ \t\n]*(<(?:\\.|[^\n<>\\])*>|(?!<)(?:\\[^ \t\n\x00-\x1f]|\\(?=[ \t\n])|[^ \t\n\x00-\x1f\\()]|\((?:\\[^ \t\n\x00-\x1f]|\\(?=[ \t\n])|[^ \t\n\x00-\x1f\\()]|\((?:\\[^ \t\n\x00-\x1f]|\\(?=[ \t\n])|[^ \t\n\x00-\x1f\\()]|\((?:\\[^ \t\n\x00-\x1f]|\\(?=[ \t\n])|[^ \t\n\x00-\x1f\\()])*\))*\))*\))+|(?=\)))(?:(?:[ \t]+(?:\n[ \t]*)?|\n[ \t]*)("(?:\\[\s\S]|[^"\\])*"|'(?:\\[\s\S]|[^'\\])*'|\((?:\\[\s\S]|[^()\\])*\)))?[ \t\n]*\)`;

const LINK_OPEN = '^!?\\[(';
const LINK_LABEL_CLOSE = '\\]\\(';

/** The label part of marked's link rule, up to "](", when the rule has the form read here. */
export function linkLabelRule(rule: RegExp): RegExp | null {
  const source = rule.source;
  if (!source.startsWith(LINK_OPEN) || rule.flags.replace(/[dy]/g, '') !== '') return null;
  const labelEnd = groupEnd(source, LINK_OPEN.length - 1);
  if (labelEnd < 0) return null;
  const after = labelEnd + 1 + LINK_LABEL_CLOSE.length;
  if (source.slice(labelEnd + 1, after) !== LINK_LABEL_CLOSE) return null;
  if (source.slice(after) !== LINK_DESTINATION_AND_TITLE) return null;
  return new RegExp(source.slice(0, after), 'y');
}

const isLinkSpace = (char: string | undefined) => char === ' ' || char === '\t' || char === '\n';
const isLineTerminator = (char: string | undefined) =>
  char === '\n' || char === '\r' || char === '\u2028' || char === '\u2029';

/** After one character of a bare destination at `at`, or -1. */
function destinationCharacter(text: string, at: number): number {
  const char = text[at];
  if (char === undefined) return -1;
  if (char === '\\') {
    const next = text[at + 1];
    if (next === undefined) return -1;
    if (isLinkSpace(next)) return at + 1;
    return next.charCodeAt(0) <= 0x1f ? -1 : at + 2;
  }
  if (char === ' ' || char === '(' || char === ')' || char.charCodeAt(0) <= 0x1f) return -1;
  return at + 1;
}

/** After one piece of a bare destination at `at` (a character or balanced parentheses), or -1. */
function destinationPiece(text: string, at: number, depth: number): number {
  const next = destinationCharacter(text, at);
  if (next >= 0 || depth === 0 || text[at] !== '(') return next;
  let end = at + 1;
  for (let step = destinationPiece(text, end, depth - 1); step >= 0;) {
    end = step;
    step = destinationPiece(text, end, depth - 1);
  }
  return text[end] === ')' ? end + 1 : -1;
}

/** After a quoted or parenthesised title at `at`, or -1. */
function titleEnd(text: string, at: number): number {
  const open = text[at];
  const close = open === '(' ? ')' : open;
  if (open !== '"' && open !== "'" && open !== '(') return -1;
  for (let i = at + 1; i < text.length; i += 1) {
    const char = text[i];
    if (char === '\\') i += 1;
    else if (char === close) return i + 1;
    else if (open === '(' && char === '(') return -1;
  }
  return -1;
}

/** After "[ \t\n]*)" at `at`, or -1. */
function closingEnd(text: string, at: number): number {
  let i = at;
  while (isLinkSpace(text[i])) i += 1;
  return text[i] === ')' ? i + 1 : -1;
}

interface DestinationAndTitle {
  end: number;
  destination: string;
  title: string | undefined;
}

/**
 * The destination and title part of marked's link rule, from `at`; it matches in only one way,
 * so no part of it needs to be tried again another way.
 */
export function destinationAndTitle(text: string, at: number): DestinationAndTitle | null {
  let start = at;
  while (isLinkSpace(text[start])) start += 1;
  let end = -1;
  if (text[start] === '<') {
    for (let i = start + 1; i < text.length; i += 1) {
      const char = text[i];
      if (char === '\\') {
        if (i + 1 >= text.length || isLineTerminator(text[i + 1])) break;
        i += 1;
      } else if (char === '\n' || char === '<') {
        break;
      } else if (char === '>') {
        end = i + 1;
        break;
      }
    }
    if (end < 0) return null;
  } else {
    end = start;
    for (let step = destinationPiece(text, end, 3); step >= 0;) {
      end = step;
      step = destinationPiece(text, end, 3);
    }
    if (end === start && text[start] !== ')') return null;
  }
  const destination = text.slice(start, end);
  // A title after spaces or tabs with at most one line break, or a line break and spaces.
  let separated = end;
  while (text[separated] === ' ' || text[separated] === '\t') separated += 1;
  if (text[separated] === '\n') {
    separated += 1;
    while (text[separated] === ' ' || text[separated] === '\t') separated += 1;
  }
  if (separated > end) {
    const titled = titleEnd(text, separated);
    const closed = titled < 0 ? -1 : closingEnd(text, titled);
    if (closed >= 0) return { end: closed, destination, title: text.slice(separated, titled) };
  }
  const closed = closingEnd(text, end);
  return closed < 0 ? null : { end: closed, destination, title: undefined };
}

/**
 * marked's inline link rule: its own expression up to "](", then the destination and title read
 * as above. A label that went through code spans may end elsewhere when the rest does not match,
 * so then the rule's own expression decides.
 */
export class InlineLink extends RegExp {
  readonly #label: RegExp;
  readonly #whole: RegExp;

  constructor(rule: RegExp, label: RegExp) {
    super(rule.source, rule.flags);
    this.#label = label;
    this.#whole = new FromStart(rule);
  }

  override exec(text: string): RegExpExecArray | null {
    this.#label.lastIndex = 0;
    const label = this.#label.exec(text);
    if (!label) return null;
    const rest = destinationAndTitle(text, this.#label.lastIndex);
    if (!rest) return label[1].includes('`') ? this.#whole.exec(text) : null;
    const found = [text.slice(0, rest.end), label[1], rest.destination, rest.title];
    return Object.assign(found, {
      index: 0,
      input: text,
      groups: undefined,
    }) as unknown as RegExpExecArray;
  }
}

const SETEXT_RULES = new Set(['lheading', 'lheadingAfterDef']);

function linearRule(name: string, rule: RegExp): RegExp {
  const parts = SETEXT_RULES.has(name) ? setextParts(rule) : null;
  if (parts) return new SetextHeading(rule, parts);
  const label = name === 'link' ? linkLabelRule(rule) : null;
  if (label) return new InlineLink(rule, label);
  return anchoredAtStart(rule) ? new FromStart(rule) : rule;
}

function linearTable<T extends Record<string, RegExp>>(table: T): T {
  const out: Record<string, RegExp> = {};
  for (const [name, rule] of Object.entries(table)) out[name] = linearRule(name, rule);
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
