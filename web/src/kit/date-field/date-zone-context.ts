// The account's time zone as the date fields read it, for what "today" is in their month grid;
// the shell provides it, and a field outside any provider (or given a zone it does not know)
// takes the PC's.
import { createContext, useContext } from 'react';
import { formatCivilDate } from '../../model/calendar';
import { localDate } from '../../model/time-zones';

export const DateZoneContext = createContext<string | null>(null);

export function useDateZone(): string | null {
  return useContext(DateZoneContext);
}

/** Today's date in `zone`, else on the PC's clock. */
export function todayIn(zone: string | null, now: number = Date.now()): string {
  if (zone) {
    try {
      return localDate(now, zone);
    } catch {
      // An unknown zone: the PC's day rather than none.
    }
  }
  const local = new Date(now);
  return formatCivilDate({
    year: local.getFullYear(),
    month: local.getMonth() + 1,
    day: local.getDate(),
  });
}
