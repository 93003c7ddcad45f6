// The account-format date field and what it reads.
export { DateField, type DateFieldProps } from './date-field';
export { DateFormatContext, useDateFormat } from './date-format-context';
export { DateZoneContext, todayIn, useDateZone } from './date-zone-context';
export { formatDateText, parseDateText } from './date-text';
