import { describe, expect, it } from 'vitest';
import { quickLinkModule } from './quick-links';

describe('quickLinkModule', () => {
  it.each([
    ['/tasks', 'tasks'],
    ['tasks', 'tasks'],
    ['/notes/123?open=1', 'notes'],
    ['#/documents', 'documents'],
    ['/routines#today', 'routines'],
    ['../tasks', 'tasks'],
    // Modules the assistant's links may not open.
    ['/chat', null],
    ['/account', null],
    ['/Tasks', null],
    ['#tasks', null],
    // Outside pages and other schemes are never followed.
    ['https://example.com/talvor/assistant-guide', null],
    ['https://example.com/tasks', null],
    ['//tasks', null],
    ['//evil.example/tasks', null],
    ['javascript:alert(1)', null],
    [' javascript:tasks', null],
    ['file:///tasks', null],
    ['data:text/html,tasks', null],
    ['mailto:someone@example.com', null],
    ['\\\\evil.example\\tasks', null],
    ['', null],
    [undefined, null],
  ])('%j opens %j', (address, module) => {
    expect(quickLinkModule(address)).toBe(module);
  });
});
