// The name a downloaded original is saved under, whatever the service sends.
import { describe, expect, it } from 'vitest';
import { DOWNLOAD_NAME_LIMIT, safeDownloadName } from './download-name';

describe('safeDownloadName', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../x', 'x'],
    ['..\\..\\Windows\\win.ini', 'win.ini'],
    ['/etc/passwd', 'passwd'],
    ['CON.txt', '_CON.txt'],
    ['con', '_con'],
    ['Lpt9.tar.gz', '_Lpt9.tar.gz'],
    ['COM0.txt', 'COM0.txt'],
    ['console.txt', 'console.txt'],
    ['a\u0000b\u0007c\r\n.txt', 'abc.txt'],
    ['invoice\u202Efdp.exe', 'invoicefdp.exe'],
    ['a<b>c:"d|e?f*.txt', 'abcdef.txt'],
    ['notes.  . ', 'notes'],
    ['...', 'document'],
    ['', 'document'],
    ['..', 'document'],
    ['../', 'document'],
    [null, 'document'],
  ])('%j saves as %j', (name, expected) => {
    expect(safeDownloadName(name as string | null)).toBe(expected);
  });

  it('caps a long name and keeps its extension', () => {
    const name = safeDownloadName(`${'a'.repeat(300)}.pdf`);
    expect(name).toHaveLength(DOWNLOAD_NAME_LIMIT);
    expect(name.endsWith('aaa.pdf')).toBe(true);
    // Without an extension the name is simply cut.
    expect(safeDownloadName('b'.repeat(300))).toBe('b'.repeat(DOWNLOAD_NAME_LIMIT));
  });

  it('counts characters, never splitting a surrogate pair', () => {
    const name = safeDownloadName(`${'😀'.repeat(300)}.txt`);
    expect(Array.from(name)).toHaveLength(DOWNLOAD_NAME_LIMIT);
    expect(name).not.toMatch(/[\ud800-\udbff](?![\udc00-\udfff])/);
  });
});
