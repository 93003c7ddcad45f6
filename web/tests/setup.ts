// Waits in component tests are for conditions, with limits wide enough for a loaded machine:
// a waitFor or findBy ends as soon as its condition holds, so the limit costs nothing when the
// machine is idle.
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 30_000 });
