// Presence of animated surfaces: mounted while open and for the length of the closing animation.
import { useEffect, useState } from 'react';

export const PRESENCE_EXIT_MS = 320;

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-reduced-motion: reduce)').matches
    : false;
}

export function useMotionPresence(open: boolean): { mounted: boolean; state: 'open' | 'closed' } {
  const [lingering, setLingering] = useState(false);
  const [wasOpen, setWasOpen] = useState(open);
  // Closing starts the linger during render so the surface never disappears for one frame.
  if (wasOpen !== open) {
    setWasOpen(open);
    setLingering(!open && !prefersReducedMotion());
  }
  useEffect(() => {
    if (!lingering) return;
    const timer = setTimeout(() => setLingering(false), PRESENCE_EXIT_MS);
    return () => clearTimeout(timer);
  }, [lingering]);
  return { mounted: open || lingering, state: open ? 'open' : 'closed' };
}
