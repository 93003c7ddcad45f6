// Texts held back because their conversation is full or gone, offered for a new conversation.
import { isAssistantError, type ContinuationOffer } from '../chat-types';

const CONTINUATION_CODES = new Set(['CHAT_TURN_LIMIT', 'CHAT_SESSION_UNAVAILABLE']);

export function isContinuationError(error: unknown): boolean {
  return isAssistantError(error) && error.code !== undefined && CONTINUATION_CODES.has(error.code);
}

/** Offers by conversation id; at most one per conversation, the first one wins. */
export type OfferMap = ReadonlyMap<string, ContinuationOffer>;

export class ContinuationOffers {
  constructor(
    private readonly offers: OfferMap,
    private readonly currentId: string,
  ) {}

  get pending(): ContinuationOffer | null {
    return this.offers.get(this.currentId) ?? null;
  }

  /** The offers with `offer` added unless its conversation already holds one. */
  offer(offer: ContinuationOffer): OfferMap {
    if (this.offers.has(offer.sessionId)) return this.offers;
    return new Map(this.offers).set(offer.sessionId, offer);
  }

  /** The current conversation's offer and the offers without it. */
  take(): { offer: ContinuationOffer | null; offers: OfferMap } {
    const offer = this.pending;
    if (!offer) return { offer: null, offers: this.offers };
    const rest = new Map(this.offers);
    rest.delete(this.currentId);
    return { offer, offers: rest };
  }
}
