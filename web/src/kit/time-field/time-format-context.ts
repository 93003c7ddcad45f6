// The account's time format as the time fields read it; the shell provides it from the account's
// preferences, and a field outside any provider uses the default.
import { createContext, useContext } from 'react';
import type { TimeFormat } from '../../model/due-text';
import { DEFAULT_TIME_FORMAT } from './time-text';

export const TimeFormatContext = createContext<TimeFormat>(DEFAULT_TIME_FORMAT);

export function useTimeFormat(): TimeFormat {
  return useContext(TimeFormatContext);
}
