// The editor's undo and redo: the documents before each change. A new change forgets
// what was undone.
export class History {
  constructor() { this.clear(); }
  clear() { this.undone = []; this.redone = []; }
  get canUndo() { return this.undone.length > 0; }
  get canRedo() { return this.redone.length > 0; }
  // `before` was the document until now.
  commit(before) {
    this.undone.push(before);
    this.redone = [];
  }
  // The document to go back to from `current`, or null if there is none.
  undo(current) {
    if (!this.undone.length) return null;
    this.redone.push(current);
    return this.undone.pop();
  }
  redo(current) {
    if (!this.redone.length) return null;
    this.undone.push(current);
    return this.redone.pop();
  }
}
