// The guided tour's overlay library, loaded in a chunk of its own when a tour starts.
export function loadTourDriver() {
  return import('driver.js');
}
