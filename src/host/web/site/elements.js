// @ts-check
// The elements of index.html the scripts use, by id, as the kind of element
// they must be: a page whose index.html is not the scripts' own fails here,
// by name, and not where the element is first used.

/**
 * @template {HTMLElement} E
 * @param {string} id
 * @param {{ new (): E, prototype: E }} kind
 * @returns {E}
 */
export function pageElement(id, kind) {
  const element = document.getElementById(id)
  if (!(element instanceof kind)) throw new Error(`index.html has no #${id} of the kind the page needs`)
  return element
}
