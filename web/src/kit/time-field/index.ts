// The account-format time field and what it reads.
export { TimeField, type TimeFieldProps } from './time-field';
export { TimeFormatContext, useTimeFormat } from './time-format-context';
export { formatTimeText, needsMeridiem, parseTimeText } from './time-text';
