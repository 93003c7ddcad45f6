// The guided tour's overlay library and its style sheet, loaded in a chunk of their own when a
// tour starts.
export async function loadTourDriver() {
  const [library] = await Promise.all([import('driver.js'), import('driver.js/dist/driver.css')]);
  return library;
}
