// The searchable select: the control, what it is given, and where its panel goes.
export {
  SearchableSelect,
  type MultipleSearchableSelectProps,
  type SearchableSelectOption,
  type SearchableSelectProps,
  type SingleSearchableSelectProps,
} from './searchable-select';
export {
  PANEL_MAX_HEIGHT,
  PANEL_MIN_HEIGHT,
  PANEL_MIN_WIDTH,
  PANEL_MIN_WIDTH_PLAIN,
  placeSelectPanel,
} from './select-placement';
