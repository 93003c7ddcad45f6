// Small shared pieces of the kit: switches, search field, empty and progress states, property rows.
import { Eye, Folder, LoaderCircle, Search, Star, X } from 'lucide-react';
import type { CSSProperties, InputHTMLAttributes, ReactNode, Ref } from 'react';
import { useLanguage } from '../i18n/language';
import { DateField } from './date-field';
import { TimeField } from './time-field';
import './kit-pieces.css';

export interface SwitchProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'role'> {
  pending?: boolean;
}

export function Switch({ checked, disabled, pending, className, ...rest }: SwitchProps) {
  return (
    <span className={['talvor-switch', className].filter(Boolean).join(' ')}>
      <input
        {...rest}
        type="checkbox"
        role="switch"
        checked={!!checked}
        aria-checked={!!checked}
        aria-busy={pending || undefined}
        disabled={disabled || pending}
      />
      <span className="talvor-switch-track" aria-hidden="true">
        <span className="talvor-switch-thumb" />
      </span>
    </span>
  );
}

export interface SearchFieldProps extends Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'value' | 'onChange' | 'type'
> {
  value: string;
  onChange: (text: string) => void;
  inputRef?: Ref<HTMLInputElement>;
  onClear?: () => void;
}

export function SearchField({
  value,
  onChange,
  inputRef,
  onClear,
  className,
  ...rest
}: SearchFieldProps) {
  const { t } = useLanguage();
  return (
    <div className={['search-field', className].filter(Boolean).join(' ')}>
      <Search aria-hidden="true" size={16} className="search-field-icon" />
      <input
        {...rest}
        ref={inputRef}
        type="text"
        className="search-input"
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
      {value.trim() ? (
        <button
          type="button"
          className="icon-button search-clear"
          aria-label={t('common.clearSearch', 'Clear search')}
          onClick={() => {
            onChange('');
            onClear?.();
          }}
        >
          <X aria-hidden="true" size={14} />
        </button>
      ) : null}
    </div>
  );
}

export interface EmptyStateProps {
  icon?: ReactNode;
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
  className?: string;
  style?: CSSProperties;
  'data-tour'?: string;
}

export function EmptyState({
  icon,
  title,
  description,
  action,
  compact = false,
  className,
  style,
  'data-tour': tour,
}: EmptyStateProps) {
  const Title = compact ? 'p' : 'h2';
  const Description = compact ? 'small' : 'p';
  return (
    <div
      className={[compact ? 'overview-empty-state' : 'empty-state', className]
        .filter(Boolean)
        .join(' ')}
      style={style}
      data-tour={tour}
    >
      {icon ? (
        <span className="empty-state-icon" aria-hidden="true">
          {icon}
        </span>
      ) : null}
      {typeof title === 'string' ? <Title className="empty-state-title">{title}</Title> : title}
      {typeof description === 'string' ? (
        <Description className="empty-state-description">{description}</Description>
      ) : (
        description
      )}
      {action ? <div style={{ marginTop: 12 }}>{action}</div> : null}
    </div>
  );
}

export function ContentProgress({ fill = false }: { fill?: boolean }) {
  const { t } = useLanguage();
  return (
    <output
      className={fill ? 'content-progress content-progress-fill' : 'content-progress'}
      aria-label={t('common.preparingContent', 'Preparing content')}
    >
      <LoaderCircle aria-hidden="true" className="animate-spin" size={20} />
    </output>
  );
}

export interface StarToggleProps {
  value: boolean;
  disabled?: boolean;
  onChange: (value: boolean) => void;
}

export function StarToggle({ value, disabled, onChange }: StarToggleProps) {
  const { t } = useLanguage();
  return (
    <button
      type="button"
      className={value ? 'icon-button star-toggle is-active' : 'icon-button star-toggle'}
      aria-label={t('tasks.starred', 'Starred')}
      aria-pressed={value}
      disabled={disabled}
      onClick={() => onChange(!value)}
    >
      <Star aria-hidden="true" size={18} fill={value ? 'currentColor' : 'none'} />
    </button>
  );
}

export interface ActiveToggleProps {
  value: boolean;
  label: string;
  busy?: boolean;
  disabled?: boolean;
  title?: string;
  showIcon?: boolean;
  onChange: (value: boolean) => void;
}

export function ActiveToggle({
  value,
  label,
  busy = false,
  disabled = false,
  title,
  showIcon = true,
  onChange,
}: ActiveToggleProps) {
  const { t } = useLanguage();
  return (
    <span className="active-toggle" data-title={title}>
      {showIcon ? <Eye aria-hidden="true" size={16} /> : null}
      <span className="active-toggle-text">
        {value ? t('common.active', 'Active') : t('reminderEntries.inactive', 'Inactive')}
      </span>
      <Switch
        checked={value}
        pending={busy}
        disabled={disabled}
        aria-label={label}
        onChange={(event) => onChange(event.target.checked)}
      />
    </span>
  );
}

export function EntityPropertyLabel({ label, icon }: { label: ReactNode; icon?: ReactNode }) {
  return (
    <span className="entity-property-label">
      {icon ? (
        <span className="entity-property-icon" aria-hidden="true">
          {icon}
        </span>
      ) : null}
      {label}
    </span>
  );
}

export function EntityDetailProperty({
  label,
  icon,
  children,
}: {
  label: ReactNode;
  icon?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="entity-detail-property">
      <dt>
        <EntityPropertyLabel label={label} icon={icon} />
      </dt>
      <dd>{children}</dd>
    </div>
  );
}

export function CategoryProperty({ children }: { children?: ReactNode }) {
  const { t } = useLanguage();
  return (
    <EntityDetailProperty label={t('notes.category', 'Category')} icon={<Folder size={14} />}>
      {children}
    </EntityDetailProperty>
  );
}

export function PropertiesSection({
  label,
  schedule = false,
  children,
}: {
  label: string;
  schedule?: boolean;
  children?: ReactNode;
}) {
  return (
    <section
      aria-label={label}
      className={
        schedule
          ? 'note-properties note-field-wide editor-properties-schedule'
          : 'note-properties note-field-wide'
      }
    >
      {children}
    </section>
  );
}

export function EntityPickerField({
  label,
  icon,
  children,
}: {
  label: ReactNode;
  icon?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="entity-picker-field">
      <EntityPropertyLabel label={label} icon={icon} />
      {children}
    </div>
  );
}

export interface DateTimeInput {
  label: string;
  value: string;
  required?: boolean;
  /** What to say beside the field when a save finds it empty though required. */
  requiredMessage?: string;
  min?: string;
  max?: string;
  onChange: (value: string) => void;
  /** The text that reads as no date or time, kept by the caller (see the date field). */
  heldText?: string;
  onHeldTextChange?: (text: string) => void;
  /** The field's name, by which a form says where typing stopped. */
  name?: string;
}

export function EditorDatePair({
  date,
  time,
  disabled,
}: {
  date?: DateTimeInput;
  time?: DateTimeInput;
  disabled?: boolean;
}) {
  const field = (type: 'date' | 'time', input: DateTimeInput) =>
    type === 'date' ? (
      <DateField
        aria-label={input.label}
        value={input.value}
        required={input.required}
        requiredMessage={input.requiredMessage}
        min={input.min}
        max={input.max}
        disabled={disabled}
        onChange={input.onChange}
        name={input.name}
        heldText={input.heldText}
        onHeldTextChange={input.onHeldTextChange}
      />
    ) : (
      <TimeField
        aria-label={input.label}
        value={input.value}
        required={input.required}
        requiredMessage={input.requiredMessage}
        disabled={disabled}
        onChange={input.onChange}
        name={input.name}
        heldText={input.heldText}
        onHeldTextChange={input.onHeldTextChange}
      />
    );
  return (
    <div className="editor-date-pair" data-paired={date && time ? 'true' : undefined}>
      {date ? field('date', date) : null}
      {time ? field('time', time) : null}
    </div>
  );
}
