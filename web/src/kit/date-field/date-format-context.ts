// The account's date format as the date fields read it; the shell provides it from the account's
// preferences, and a field outside any provider uses the default.
import { createContext, useContext } from 'react';
import type { DateFormat } from '../../model/due-text';
import { DEFAULT_DATE_FORMAT } from './date-text';

export const DateFormatContext = createContext<DateFormat>(DEFAULT_DATE_FORMAT);

export function useDateFormat(): DateFormat {
  return useContext(DateFormatContext);
}
