// Tests of the recurrence rules: refusals, building, matching, next occurrences and the
// recurrence step of assistant routine actions.

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { addDays } from './calendar';
import {
  buildRRule,
  nextRoutineOccurrence,
  parseRRule,
  routineMatchesDate,
  routineRecurrenceFromActionData,
  routineScheduledTime,
} from './rrule';

describe('parsing rules', () => {
  it.each([
    ['', 'an empty text'],
    ['RRULE:', 'only the prefix'],
    ['FREQ=DAILY;', 'an empty part'],
    ['FREQ=DAILY;INTERVAL', 'a part without "="'],
    ['FREQ=DAILY;COUNT=3', 'an unknown key'],
    ['FREQ=WEEKLY;BYDAY=MO;BYDAY=WE', 'a repeated key'],
    ['FREQ=DAILY;BYHOUR=', 'an empty value'],
    ['INTERVAL=2', 'no FREQ'],
    ['FREQ=YEARLY', 'an unsupported frequency'],
    ['FREQ=daily', 'a frequency in lower case'],
    ['freq=DAILY', 'a key in lower case'],
    ['FREQ=DAILY;BYHOUR=24', 'an hour above 23'],
    ['FREQ=DAILY;BYHOUR=9,', 'an empty hour in a list'],
    ['FREQ=DAILY;BYHOUR=-1', 'a signed hour'],
    ['FREQ=DAILY;BYHOUR=9;BYMINUTE=60', 'a minute above 59'],
    ['FREQ=DAILY;INTERVAL=0', 'interval 0'],
    ['FREQ=DAILY;INTERVAL=1001', 'interval above 1000'],
    ['FREQ=DAILY;INTERVAL=+2', 'an interval that is not digits'],
    ['FREQ=DAILY;BYDAY=MO', 'BYDAY outside WEEKLY'],
    ['FREQ=WEEKLY;BYDAY=MO,XX', 'an unknown weekday'],
    ['FREQ=WEEKLY;BYDAY=mo', 'a weekday in lower case'],
    ['FREQ=WEEKLY;BYMONTHDAY=1', 'BYMONTHDAY outside MONTHLY'],
    ['FREQ=MONTHLY;BYMONTHDAY=0', 'month day 0'],
    ['FREQ=MONTHLY;BYMONTHDAY=32', 'month day 32'],
  ])('refuses %j (%s)', (text) => {
    expect(parseRRule(text)).toBeNull();
  });

  it('parses the accepted forms', () => {
    expect(parseRRule('RRULE:FREQ=WEEKLY;BYDAY=WE,MO,WE;BYHOUR=9,17;BYMINUTE=05')).toEqual({
      freq: 'WEEKLY',
      interval: 1,
      byWeekday: [1, 3],
      byMonthDay: [],
      byHour: 9,
      byMinute: 5,
    });
    expect(parseRRule('FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=31,1')).toMatchObject({
      interval: 3,
      byMonthDay: [1, 31],
    });
    expect(routineScheduledTime('RRULE:FREQ=DAILY;BYHOUR=7')).toBe('07:00');
    expect(routineScheduledTime('RRULE:FREQ=DAILY;BYMINUTE=30')).toBeNull();
  });
});

describe('building rules', () => {
  it('writes the parts in order, without defaults', () => {
    expect(buildRRule('weekly', { byWeekday: [3, 1, 3], byHour: 9, byMinute: 0 })).toBe(
      'RRULE:FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9;BYMINUTE=0',
    );
    expect(buildRRule('daily', { interval: 1 })).toBe('RRULE:FREQ=DAILY');
    expect(buildRRule('monthly', { interval: 2, byMonthDay: [15, 1], byHour: 7 })).toBe(
      'RRULE:FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=1,15;BYHOUR=7;BYMINUTE=0',
    );
    expect(buildRRule('custom', { byMonthDay: [5] })).toBe('RRULE:FREQ=MONTHLY;BYMONTHDAY=5');
    expect(buildRRule('custom', { interval: 3 })).toBe('RRULE:FREQ=DAILY;INTERVAL=3');
    // Weekdays mean nothing to a daily rule and are left out.
    expect(buildRRule('daily', { byWeekday: [1] })).toBe('RRULE:FREQ=DAILY');
  });

  it.each([
    [{ interval: 0 }, 'Invalid interval: 0. Must be integer between 1 and 1000.'],
    [{ interval: 1.5 }, 'Invalid interval: 1.5. Must be integer between 1 and 1000.'],
    [{ byWeekday: [7] }, 'Invalid byWeekday element: 7. Must be integer 0-6.'],
    [{ byMonthDay: [0] }, 'Invalid byMonthDay element: 0. Must be integer 1-31.'],
    [{ byHour: 24 }, 'Invalid byHour: 24. Must be integer between 0 and 23.'],
    [{ byHour: 1, byMinute: 60 }, 'Invalid byMinute: 60. Must be integer between 0 and 59.'],
  ])('refuses %j', (options, message) => {
    expect(() => buildRRule('custom', options)).toThrow(message);
  });

  it('parses back what it builds', () => {
    fc.assert(
      fc.property(
        fc.constantFrom('daily', 'weekly', 'monthly', 'custom' as const),
        fc.integer({ min: 1, max: 1000 }),
        fc.array(fc.integer({ min: 0, max: 6 }), { maxLength: 9 }),
        fc.array(fc.integer({ min: 1, max: 31 }), { maxLength: 9 }),
        fc.option(fc.integer({ min: 0, max: 23 })),
        fc.option(fc.integer({ min: 0, max: 59 })),
        (frequency, interval, byWeekday, byMonthDay, byHour, byMinute) => {
          const text = buildRRule(frequency, { interval, byWeekday, byMonthDay, byHour, byMinute });
          const rule = parseRRule(text);
          expect(rule).not.toBeNull();
          expect(rule!.interval).toBe(interval);
          expect(rule!.byHour).toBe(byHour ?? undefined);
          expect(rule!.byMinute).toBe(byHour === null ? undefined : (byMinute ?? 0));
          if (rule!.freq === 'WEEKLY') {
            expect(rule!.byWeekday).toEqual([...new Set(byWeekday)].sort((a, b) => a - b));
          }
          if (rule!.freq === 'MONTHLY') {
            expect(rule!.byMonthDay).toEqual([...new Set(byMonthDay)].sort((a, b) => a - b));
          }
          if (frequency !== 'custom') expect(rule!.freq).toBe(frequency.toUpperCase());
          expect(
            buildRRule(frequency, {
              interval: rule!.interval,
              byWeekday: rule!.byWeekday,
              byMonthDay: rule!.byMonthDay,
              byHour: rule!.byHour,
              byMinute: rule!.byMinute,
            }),
          ).toBe(text);
        },
      ),
    );
  });
});

describe('matching and next occurrences', () => {
  it('counts weeks in blocks of seven days from activeFrom', () => {
    const rule = parseRRule('RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE')!;
    const from = '2026-03-04'; // a Wednesday
    const matching = Array.from({ length: 40 }, (_, day) => day).filter((day) =>
      routineMatchesDate(rule, from, addDays(from, day)),
    );
    expect(matching).toEqual([0, 5, 14, 19, 28, 33]);
    expect(routineMatchesDate(rule, from, addDays(from, -2))).toBe(false);
  });

  it('uses the weekday or month day of activeFrom when the rule names none', () => {
    const weekly = parseRRule('FREQ=WEEKLY')!;
    expect(routineMatchesDate(weekly, '2026-03-04', '2026-03-11')).toBe(true);
    expect(routineMatchesDate(weekly, '2026-03-04', '2026-03-12')).toBe(false);
    const monthly = parseRRule('FREQ=MONTHLY;INTERVAL=2')!;
    expect(routineMatchesDate(monthly, '2026-01-15', '2026-03-15')).toBe(true);
    expect(routineMatchesDate(monthly, '2026-01-15', '2026-02-15')).toBe(false);
  });

  it.each([
    [
      'a weekly rule',
      'RRULE:FREQ=WEEKLY;BYDAY=MO,WE',
      '2026-03-02',
      null,
      '2026-03-02',
      '2026-03-04',
    ],
    [
      'a rule before activeFrom',
      'RRULE:FREQ=DAILY',
      '2026-03-10',
      null,
      '2026-01-01',
      '2026-03-10',
    ],
    [
      'a daily rule every third day',
      'RRULE:FREQ=DAILY;INTERVAL=3',
      '2026-03-01',
      null,
      '2026-03-02',
      '2026-03-04',
    ],
    [
      'a monthly rule on the 31st',
      'RRULE:FREQ=MONTHLY;BYMONTHDAY=31',
      '2026-01-31',
      null,
      '2026-01-31',
      '2026-03-31',
    ],
    [
      'a monthly rule past February',
      'RRULE:FREQ=MONTHLY',
      '2024-01-30',
      null,
      '2024-01-30',
      '2024-03-30',
    ],
    [
      'a rule whose activeUntil has passed',
      'RRULE:FREQ=DAILY',
      '2026-01-01',
      '2026-03-09',
      '2026-03-10',
      null,
    ],
    [
      'a rule ending before its next day',
      'RRULE:FREQ=WEEKLY;BYDAY=MO',
      '2026-03-02',
      '2026-03-08',
      '2026-03-02',
      null,
    ],
    ['an invalid rule', 'FREQ=HOURLY', '2026-01-01', null, '2026-03-10', null],
    ['a day past 9999', 'RRULE:FREQ=DAILY', '9999-01-01', null, '9999-12-31', null],
  ])('next occurrence of %s', (_case, cron, activeFrom, activeUntil, after, expected) => {
    expect(nextRoutineOccurrence({ cron, activeFrom, activeUntil }, after)).toBe(expected);
  });

  it('gives up after the bounded number of days', () => {
    // Every twelfth month from a February is a February again: there is never a 31st.
    const never = {
      cron: 'RRULE:FREQ=MONTHLY;INTERVAL=12;BYMONTHDAY=31',
      activeFrom: '2026-02-01',
      activeUntil: null,
    };
    expect(nextRoutineOccurrence(never, '2026-02-01')).toBeNull();
    const seventh = {
      cron: 'RRULE:FREQ=MONTHLY;INTERVAL=7;BYMONTHDAY=31',
      activeFrom: '2026-01-31',
      activeUntil: null,
    };
    expect(nextRoutineOccurrence(seventh, '2026-01-31')).toBe('2026-08-31');
  });
});

describe('routine recurrence from action data', () => {
  const existing = {
    frequency: 'weekly' as const,
    cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO;BYHOUR=9;BYMINUTE=30',
  };

  it('builds a rule for a changed frequency, keeping the old time', () => {
    expect(routineRecurrenceFromActionData({ frequency: 'daily' }, existing)).toEqual({
      frequency: 'daily',
      cron: 'RRULE:FREQ=DAILY;BYHOUR=9;BYMINUTE=30',
    });
    expect(routineRecurrenceFromActionData({ frequency: 'monthly', title: 'x' })).toEqual({
      frequency: 'monthly',
      title: 'x',
      cron: 'RRULE:FREQ=MONTHLY',
    });
  });

  it('derives the frequency from a given rule', () => {
    expect(routineRecurrenceFromActionData({ cron: 'RRULE:FREQ=WEEKLY;INTERVAL=2' })).toEqual({
      cron: 'RRULE:FREQ=WEEKLY;INTERVAL=2',
      frequency: 'custom',
    });
    expect(routineRecurrenceFromActionData({ cron: 'RRULE:FREQ=MONTHLY' }).frequency).toBe(
      'monthly',
    );
  });

  it('folds a clock time into the rule in force and drops the time members', () => {
    const result = routineRecurrenceFromActionData({ due_time: '07:05' }, existing);
    expect(result).toEqual({ cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO;BYHOUR=7;BYMINUTE=5' });
    expect(routineRecurrenceFromActionData({ time: null, due_time: '08:00' }, existing)).toEqual({
      cron: 'RRULE:FREQ=WEEKLY;BYDAY=MO',
    });
    // An hour list goes as a whole, so that no stray digits are left behind.
    expect(
      routineRecurrenceFromActionData({ cron: 'RRULE:FREQ=DAILY;BYHOUR=9,17', time: '10:00' }).cron,
    ).toBe('RRULE:FREQ=DAILY;BYHOUR=10;BYMINUTE=0');
  });

  it.each([
    [{ frequency: 'custom' as const }, null],
    [{ cron: 'FREQ=YEARLY' }, existing],
    [{ title: 'no rule at all' }, null],
  ])('refuses %j', (data, routine) => {
    expect(() => routineRecurrenceFromActionData(data, routine)).toThrow(
      'INVALID_ROUTINE_RECURRENCE',
    );
  });
});
