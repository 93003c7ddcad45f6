// The regional card's preview and time zone choices.
import { describe, expect, it } from 'vitest';
import { previewText, timezoneChoices, timezoneLabel } from './regional-format';

// 23:05 on 1 March in UTC is already 2 March, 06:05 in Ho Chi Minh City.
const LATE_EVENING = new Date('2026-03-01T23:05:00Z');

describe('the preview', () => {
  it.each([
    ['MM/DD/YYYY', '12h', 'Asia/Ho_Chi_Minh', '03/02/2026  6:05 AM'],
    ['MM/DD/YYYY', '12h', 'UTC', '03/01/2026  11:05 PM'],
    ['DD/MM/YYYY', '24h', 'Asia/Ho_Chi_Minh', '02/03/2026  06:05'],
    ['YYYY-MM-DD', '24h', 'America/New_York', '2026-03-01  18:05'],
    ['YYYY-MM-DD', '12h', 'UTC', '2026-03-01  11:05 PM'],
  ] as const)('%s %s in %s reads %s', (dateFormat, timeFormat, zone, text) => {
    expect(previewText(LATE_EVENING, zone, dateFormat, timeFormat)).toBe(text);
  });

  it('shows midnight as 00 on the 24-hour clock and 12 AM on the 12-hour one', () => {
    const midnight = new Date('2026-03-01T00:00:00Z');
    expect(previewText(midnight, 'UTC', 'YYYY-MM-DD', '24h')).toBe('2026-03-01  00:00');
    expect(previewText(midnight, 'UTC', 'YYYY-MM-DD', '12h')).toBe('2026-03-01  12:00 AM');
  });

  it('is left out for a zone that cannot be formatted', () => {
    expect(previewText(LATE_EVENING, 'Mars/Olympus_Mons', 'DD/MM/YYYY', '24h')).toBeNull();
  });
});

describe('the time zone choices', () => {
  it('put UTC and the current zone first, each once', () => {
    expect(
      timezoneChoices('Asia/Ho_Chi_Minh', ['Africa/Abidjan', 'Asia/Ho_Chi_Minh', 'UTC']),
    ).toEqual(['UTC', 'Asia/Ho_Chi_Minh', 'Africa/Abidjan']);
  });

  it('label a zone with its offset now and its name with spaces for underscores', () => {
    expect(timezoneLabel('Asia/Ho_Chi_Minh', LATE_EVENING)).toBe('(GMT+7) Asia/Ho Chi Minh');
    expect(timezoneLabel('America/St_Johns', LATE_EVENING)).toBe('(GMT-3:30) America/St Johns');
    // Engines differ on whether zero offset reads "GMT" or "GMT+0".
    expect(timezoneLabel('UTC', LATE_EVENING)).toMatch(/^\(GMT(\+0)?\) UTC$/);
    expect(timezoneLabel('Not/A_Zone', LATE_EVENING)).toBe('Not/A_Zone');
  });
});
