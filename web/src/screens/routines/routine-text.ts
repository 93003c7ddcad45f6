// The routines screen's small text helpers: filling a translated template and naming a frequency's card.
import type { RoutineFrequency } from '../../model';

export const fill = (template: string, values: Record<string, string | number>) =>
  Object.entries(values).reduce(
    (text, [name, value]) => text.replaceAll(`{{${name}}}`, String(value)),
    template,
  );

export function frequencyTitle(
  t: (key: string, fallback: string) => string,
  cadence: RoutineFrequency,
) {
  if (cadence === 'daily') return t('routines.dailyRoutines', 'Daily routines');
  if (cadence === 'weekly') return t('routines.weeklyRoutines', 'Weekly routines');
  if (cadence === 'monthly') return t('routines.monthlyRoutines', 'Monthly routines');
  return t('routines.customRoutines', 'Custom routines');
}
