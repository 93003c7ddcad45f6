// The product's brand mark: two bars around a V, drawn as a small vector picture.
import { useId } from 'react';

export function BrandMark({ size = 34, className }: { size?: number; className?: string }) {
  const gradient = useId();
  return (
    <svg
      className={['brand-mark', className].filter(Boolean).join(' ')}
      width={size}
      height={size}
      viewBox="0 0 48 48"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#38BDF8" />
          <stop offset="1" stopColor="#06B6D4" />
        </linearGradient>
      </defs>
      <rect x="6.5" y="8" width="6" height="32" rx="3" fill="#4F46E5" />
      <rect x="35.5" y="8" width="6" height="32" rx="3" fill="#4F46E5" />
      <path
        d="M9.5 12 24 38 38.5 12"
        fill="none"
        stroke={`url(#${gradient})`}
        strokeWidth="7"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
