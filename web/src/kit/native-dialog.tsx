// A wrapper of the platform's dialog element: opening negotiation, Escape, backdrop and scroll lock.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  type DialogHTMLAttributes,
  type MouseEvent,
  type Ref,
} from 'react';
import { escapeCloses } from './escape-close';
import { keepFirstFocusOffToggles } from './first-focus';
import { lockBodyScroll } from './scroll-lock';

export interface NativeDialogProps extends Omit<
  DialogHTMLAttributes<HTMLDialogElement>,
  'open' | 'onCancel' | 'onClose'
> {
  isOpen?: boolean;
  openOnMount?: boolean;
  modal?: boolean;
  busy?: boolean;
  closeOnBackdropClick?: boolean;
  onRequestClose?: () => void;
  onOpenChange?: (open: boolean) => void;
  beforeOpen?: () => Promise<boolean>;
  onOpenRejected?: () => void;
  onCancel?: (event: Event) => void;
  onClose?: (event: Event) => void;
  ref?: Ref<HTMLDialogElement>;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function NativeDialog({
  isOpen,
  openOnMount = false,
  modal = true,
  busy = false,
  closeOnBackdropClick = false,
  onRequestClose,
  onOpenChange,
  beforeOpen,
  onOpenRejected,
  onCancel,
  onClose,
  onClick,
  ref,
  children,
  ...rest
}: NativeDialogProps) {
  const element = useRef<HTMLDialogElement | null>(null);
  const wanted = isOpen ?? openOnMount;
  const latest = useRef({
    wanted,
    modal,
    busy,
    onRequestClose,
    onOpenChange,
    beforeOpen,
    onOpenRejected,
    onCancel,
    onClose,
  });
  useLayoutEffect(() => {
    latest.current = {
      wanted,
      modal,
      busy,
      onRequestClose,
      onOpenChange,
      beforeOpen,
      onOpenRejected,
      onCancel,
      onClose,
    };
  });
  const reported = useRef(false);
  const release = useRef<(() => void) | null>(null);
  const openedModal = useRef(false);
  const attempt = useRef(0);

  // Keeps the lock and the reported state in step with the element, whoever opened or closed it.
  const sync = useCallback(() => {
    const node = element.current;
    const open = !!node?.open;
    if (open && openedModal.current) {
      release.current ??= lockBodyScroll();
    } else if (release.current) {
      release.current();
      release.current = null;
    }
    if (open !== reported.current) {
      reported.current = open;
      latest.current.onOpenChange?.(open);
    }
  }, []);

  const show = useCallback(
    (node: HTMLDialogElement, asModal: boolean) => {
      openedModal.current = asModal;
      if (asModal) node.showModal();
      else node.show();
      keepFirstFocusOffToggles(node);
      sync();
    },
    [sync],
  );

  const setRefs = useCallback(
    (node: HTMLDialogElement | null) => {
      element.current = node;
      assignRef(ref, node);
    },
    [ref],
  );

  // Opening and closing follow `wanted`; a `beforeOpen` is asked first, on the next turn.
  useEffect(() => {
    const node = element.current;
    if (!node) return;
    if (!wanted) {
      attempt.current += 1;
      if (node.open) {
        node.close();
        sync();
      }
      return;
    }
    if (node.open) return;
    const ask = latest.current.beforeOpen;
    if (!ask) {
      show(node, latest.current.modal);
      return;
    }
    const mine = ++attempt.current;
    void (async () => {
      let allowed = false;
      try {
        await nextTurn();
        allowed = await ask();
      } catch {
        allowed = false;
      }
      if (mine !== attempt.current) return;
      if (allowed) {
        if (latest.current.wanted && node.isConnected && !node.open)
          show(node, latest.current.modal);
        return;
      }
      latest.current.onOpenChange?.(false);
      const rejected = latest.current.onOpenRejected;
      if (rejected) rejected();
      else node.dispatchEvent(new Event('close'));
    })();
  }, [wanted, show, sync]);

  // Switching between modal and non-modal while open reopens in the other mode, keeping focus.
  useEffect(() => {
    const node = element.current;
    if (!node || !node.open || openedModal.current === modal) return;
    const focused = node.contains(document.activeElement)
      ? (document.activeElement as HTMLElement)
      : null;
    node.close();
    show(node, modal);
    focused?.focus({ preventScroll: true });
  }, [modal, show]);

  useEffect(() => {
    const node = element.current;
    if (!node) return;
    const observer = new MutationObserver(sync);
    observer.observe(node, { attributes: true, attributeFilter: ['open'] });
    const handleCancel = (event: Event) => {
      const current = latest.current;
      if (current.busy || current.onRequestClose) event.preventDefault();
      if (!current.busy) current.onRequestClose?.();
      current.onCancel?.(event);
    };
    const handleClose = (event: Event) => {
      if (event.target !== node) return;
      sync();
      if (!node.open) latest.current.onClose?.(event);
    };
    // A non-modal dialog gets no cancel from the platform, so Escape is handled here.
    const handleKey = (event: KeyboardEvent) => {
      if (openedModal.current || !node.open || !escapeCloses(event, node)) return;
      event.preventDefault();
      const cancel = new Event('cancel', { cancelable: true });
      if (node.dispatchEvent(cancel)) {
        node.close();
        sync();
      }
    };
    node.addEventListener('cancel', handleCancel);
    node.addEventListener('close', handleClose);
    document.addEventListener('keydown', handleKey);
    return () => {
      observer.disconnect();
      node.removeEventListener('cancel', handleCancel);
      node.removeEventListener('close', handleClose);
      document.removeEventListener('keydown', handleKey);
    };
  }, [sync]);

  // Unmounting always closes the dialog and gives the page its scrolling back.
  useEffect(
    () => () => {
      attempt.current += 1;
      const node = element.current;
      if (node?.open) node.close();
      release.current?.();
      release.current = null;
    },
    [],
  );

  const handleClick = (event: MouseEvent<HTMLDialogElement>) => {
    const node = element.current;
    if (closeOnBackdropClick && node && event.target === node && !busy && !event.defaultPrevented) {
      const box = node.getBoundingClientRect();
      const outside =
        event.clientX < box.left ||
        event.clientX > box.right ||
        event.clientY < box.top ||
        event.clientY > box.bottom;
      if (outside) {
        event.preventDefault();
        if (onRequestClose) onRequestClose();
        else {
          node.close();
          sync();
        }
      }
    }
    onClick?.(event);
  };

  return (
    <dialog {...rest} ref={setRefs} data-motion-surface="dialog" onClick={handleClick}>
      {children}
    </dialog>
  );
}
