// The heading row that screens put on their cards and columns: title, count and actions.
import type { AriaAttributes, ReactNode } from 'react';
import './content-card-header.css';

export interface ContentCardHeaderProps {
  title: ReactNode;
  level?: 2 | 3;
  tone?: string;
  leading?: ReactNode;
  count?: ReactNode;
  /** Read after the count by screen readers only, e.g. "tasks". */
  countLabel?: string;
  actions?: ReactNode;
  'aria-current'?: AriaAttributes['aria-current'];
}

export function ContentCardHeader({
  title,
  level = 2,
  tone = 'neutral',
  leading,
  count,
  countLabel,
  actions,
  'aria-current': ariaCurrent,
}: ContentCardHeaderProps) {
  const Heading = level === 3 ? 'h3' : 'h2';
  const hasCount = count !== undefined && count !== null && count !== false;
  return (
    <header className="content-card-header" data-tone={tone}>
      {leading ? <span className="content-card-leading">{leading}</span> : null}
      <Heading className="content-card-title" aria-current={ariaCurrent}>
        {title}
      </Heading>
      {hasCount ? <span className="content-card-count">{count}</span> : null}
      {hasCount && countLabel ? <span className="talvor-visually-hidden">{countLabel}</span> : null}
      {actions ? <div className="content-card-actions">{actions}</div> : null}
    </header>
  );
}
