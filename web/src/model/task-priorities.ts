// The task priorities in the order the filters and pickers show them, lowest first; the same
// tuple the schemas accept, so the two can never disagree.
import { PRIORITIES } from './primitives';

export const TASK_PRIORITIES = PRIORITIES;
