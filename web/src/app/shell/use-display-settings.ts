// The open account's display settings, loaded anew with fresh task filters for another account and
// saved one after another on every change; the task filters and the selected list beside them.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReadyWorkspace, WorkspaceController } from '../../store/workspace-contract';
import {
  PreferenceSaveQueue,
  preferencesRecord,
  readDisplaySettings,
  type DisplaySettings,
} from './display-settings';
import { useTaskFilters } from './tasks-header';

export function useDisplaySettings(
  workspace: ReadyWorkspace,
  controller: WorkspaceController,
  /** Called while rendering for another account, to drop what belonged to the previous one. */
  onAccountChange: () => void,
) {
  const [settingsFor, setSettingsFor] = useState(workspace.email);
  const [settings, setSettings] = useState<DisplaySettings>(() =>
    readDisplaySettings(workspace.preferences),
  );
  const filters = useTaskFilters();
  const [selectedList, setSelectedList] = useState('all');
  if (settingsFor !== workspace.email) {
    // Another account: its own settings and fresh filters; the search text stays.
    setSettingsFor(workspace.email);
    setSettings(readDisplaySettings(workspace.preferences));
    filters.reset();
    setSelectedList('all');
    onAccountChange();
  }

  const latest = useRef({ preferences: workspace.preferences, settings });
  useEffect(() => {
    latest.current = { preferences: workspace.preferences, settings };
  });
  const saveQueue = useRef<PreferenceSaveQueue | null>(null);
  useEffect(() => {
    const save = controller.savePreferences;
    saveQueue.current = save
      ? new PreferenceSaveQueue(
          (record) => save(record),
          () =>
            preferencesRecord(
              latest.current.preferences,
              latest.current.settings,
              new Date().toISOString().slice(0, 7),
            ),
        )
      : null;
  }, [controller]);
  useEffect(() => {
    // Saved once the settings are loaded, then on every change of a setting; the record is
    // built when the save runs.
    void saveQueue.current?.enqueue();
  }, [settings, controller]);

  const changeSettings = useCallback((change: Partial<DisplaySettings>) => {
    setSettings((current) => ({ ...current, ...change }));
  }, []);

  return { settings, setSettings, changeSettings, filters, selectedList, setSelectedList };
}

export type ShellDisplay = ReturnType<typeof useDisplaySettings>;
