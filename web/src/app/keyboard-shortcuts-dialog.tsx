// The keyboard shortcuts dialog: every shortcut group of the title bar, with a search field.
import { Keyboard } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { useLanguage } from '../i18n/language';
import type { ShortcutGroup } from './app-menus';
import { SearchField } from '../kit/kit-pieces';
import { ModalDialog } from '../kit/modal-dialog';
import { useMasonryRows } from '../kit/use-masonry-rows';

export interface KeyboardShortcutsDialogProps {
  groups: readonly ShortcutGroup[];
  onClose: () => void;
}

/** The groups whose rows contain the query in their label, shortcut or group label. */
export function filterShortcutGroups(
  groups: readonly ShortcutGroup[],
  query: string,
  label: (id: string, fallback: string) => string = (_id, fallback) => fallback,
): ShortcutGroup[] {
  const wanted = query.trim().toLowerCase();
  return groups
    .map((group) => {
      const groupLabel = label(group.id, group.label);
      const rows = group.rows
        .map((row) => ({ ...row, label: label(row.id, row.label) }))
        .filter((row) =>
          [row.label, row.shortcut, groupLabel].join(' ').toLowerCase().includes(wanted),
        );
      return { ...group, label: groupLabel, rows };
    })
    .filter((group) => group.rows.length > 0);
}

export function KeyboardShortcutsDialog({ groups, onClose }: KeyboardShortcutsDialogProps) {
  const { t } = useLanguage();
  const [query, setQuery] = useState('');
  const shown = useMemo(
    () => filterShortcutGroups(groups, query, (id, fallback) => t(`shortcuts.${id}`, fallback)),
    [groups, query, t],
  );
  const grid = useRef<HTMLDivElement>(null);
  useMasonryRows(grid, shown.map((group) => group.id).join(','));
  return (
    <ModalDialog
      isOpen
      onClose={onClose}
      size="xl"
      className="keyboard-shortcuts-dialog"
      icon={<Keyboard size={20} />}
      title={t('shortcuts.title', 'Keyboard shortcuts')}
      description={t('shortcuts.description', 'Move around Talvor without leaving the keyboard.')}
    >
      <SearchField
        value={query}
        onChange={setQuery}
        aria-label={t('shortcuts.search', 'Find a shortcut')}
        placeholder={t('shortcuts.search', 'Find a shortcut')}
      />
      <p className="keyboard-shortcuts-hint">
        {t(
          'shortcuts.hint',
          'Workspace shortcuts pause while typing or while a form is open. Text editing shortcuts still work. Esc respects unsaved changes.',
        )}
      </p>
      {shown.length === 0 ? (
        <p className="keyboard-shortcuts-empty">{t('shortcuts.empty', 'No shortcuts found.')}</p>
      ) : (
        <div className="keyboard-shortcuts-groups" ref={grid}>
          {shown.map((group) => (
            <section key={group.id} className="keyboard-shortcuts-group">
              <h3>{group.label}</h3>
              <ul>
                {group.rows.map((row) => (
                  <li key={row.id}>
                    <span>{row.label}</span>
                    <kbd className="desktop-key">{row.shortcut}</kbd>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      )}
    </ModalDialog>
  );
}
