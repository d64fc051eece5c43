// The threaded AVL tree behind avl.h. Insertion and deletion are iterative;
// only the removal of a neighbour inside one subtree descends recursively.
#include "clib/base/avl.h"

namespace {

// Deletion keeps its path on the stack. An AVL tree of n nodes is at most
// about 1.44 log2(n + 2) high, so 64 entries cover any count an int32 holds.
constexpr int kPathCap = 64;

bool is_head(const AvlNode* node) { return node->right == node; }

const void* key_of(const AvlTree* tree, const AvlNode* node) { return tree->key_of(node->item); }

// Restores the balance of a node at +2 or -2 by a single or double rotation.
// Returns the new root of its subtree; *shrunk tells whether that subtree
// became one level lower than before the rotation.
AvlNode* avl_rebalance(AvlNode* n, int* shrunk) {
  *shrunk = 0;
  if (is_head(n) || (n->balance >= -1 && n->balance <= 1)) return n;
  if (n->balance == 2) {
    AvlNode* l = n->left;
    if (l->balance != -1) {
      if (l->rtag != 0)
        n->left = l->right;
      else
        n->ltag = 0;  // n->left already points to l, now n's predecessor
      l->right = n;
      l->rtag = 1;
      *shrunk = l->balance != 0 ? 1 : 0;
      l->balance = static_cast<int8_t>(l->balance - 1);
      n->balance = static_cast<int8_t>(-l->balance);
      return l;
    }
    AvlNode* m = l->right;
    *shrunk = 1;
    if (m->ltag != 0) {
      l->right = m->left;
      m->left = l;
    } else {
      l->rtag = 0;  // l->right already threads to m
      m->ltag = 1;  // m->left already points to l
    }
    if (m->rtag != 0) {
      n->left = m->right;
      m->right = n;
    } else {
      n->left = m;
      n->ltag = 0;
      m->rtag = 1;  // m->right already points to n
    }
    l->balance = static_cast<int8_t>(m->balance == -1 ? 1 : 0);
    n->balance = static_cast<int8_t>(m->balance == 1 ? -1 : 0);
    m->balance = 0;
    return m;
  }
  // Balance -2: the mirror image.
  AvlNode* r = n->right;
  if (r->balance != 1) {
    if (r->ltag != 0)
      n->right = r->left;
    else
      n->rtag = 0;
    r->left = n;
    r->ltag = 1;
    *shrunk = r->balance != 0 ? 1 : 0;
    r->balance = static_cast<int8_t>(r->balance + 1);
    n->balance = static_cast<int8_t>(-r->balance);
    return r;
  }
  AvlNode* m = r->left;
  *shrunk = 1;
  if (m->rtag != 0) {
    r->left = m->right;
    m->right = r;
  } else {
    r->ltag = 0;
    m->rtag = 1;
  }
  if (m->ltag != 0) {
    n->right = m->left;
    m->left = n;
  } else {
    n->right = m;
    n->rtag = 0;
    m->ltag = 1;
  }
  r->balance = static_cast<int8_t>(m->balance == 1 ? -1 : 0);
  n->balance = static_cast<int8_t>(m->balance == -1 ? 1 : 0);
  m->balance = 0;
  return m;
}

// Unlinks a leaf t: its parent's link to it becomes a thread again. Returns
// what replaces t in its parent's link.
AvlNode* unlink_leaf(AvlNode* t) {
  AvlNode* s = t->right;  // successor
  if (s->left == t) {
    s->ltag = 0;
    return t->left;
  }
  t->left->rtag = 0;  // t is the right child of its predecessor
  return t->right;
}

// Removes the rightmost node of subtree t into *removed; returns the new
// root of the subtree.
AvlNode* avl_remove_max(AvlNode* t, AvlNode** removed, int* shrunk) {
  if (t->rtag != 0) {
    int sub = 0;
    t->right = avl_remove_max(t->right, removed, &sub);
    *shrunk = 0;
    if (sub != 0) {
      t->balance = static_cast<int8_t>(t->balance + 1);
      if (t->balance == 0) *shrunk = 1;
      else if (t->balance == 2) return avl_rebalance(t, shrunk);
    }
    return t;
  }
  *removed = t;
  *shrunk = 1;
  if (t->ltag != 0) {
    AvlNode* c = t->left;
    c->right = t->right;  // c's successor thread now skips t
    return c;
  }
  return unlink_leaf(t);
}

AvlNode* avl_remove_min(AvlNode* t, AvlNode** removed, int* shrunk) {
  if (t->ltag != 0) {
    int sub = 0;
    t->left = avl_remove_min(t->left, removed, &sub);
    *shrunk = 0;
    if (sub != 0) {
      t->balance = static_cast<int8_t>(t->balance - 1);
      if (t->balance == 0) *shrunk = 1;
      else if (t->balance == -2) return avl_rebalance(t, shrunk);
    }
    return t;
  }
  *removed = t;
  *shrunk = 1;
  if (t->rtag != 0) {
    AvlNode* c = t->right;
    c->left = t->left;
    return c;
  }
  return unlink_leaf(t);
}

// Removes node x, whose item was already released. Returns the link that
// replaces x in its parent.
AvlNode* avl_remove_node(AvlTree* tree, AvlNode* x, int* shrunk) {
  *shrunk = 0;
  AvlNode* p = nullptr;
  int sub = 0;
  if (x->balance == 1) {
    x->left = avl_remove_max(x->left, &p, &sub);
    if (sub != 0) {
      x->balance = static_cast<int8_t>(x->balance - 1);
      *shrunk = x->balance == 0 ? 1 : 0;
    }
  } else if (x->rtag == 0) {
    // No right child and not left-heavy: x is a leaf.
    *shrunk = 1;
    AvlNode* r = unlink_leaf(x);
    tree->free(x);
    return r;
  } else {
    x->right = avl_remove_min(x->right, &p, &sub);
    if (sub != 0) {
      x->balance = static_cast<int8_t>(x->balance + 1);
      *shrunk = x->balance == 0 ? 1 : 0;
    }
  }
  x->item = p->item;
  tree->free(p);
  return x;
}

}  // namespace

AvlTree* avl_create(AvlCompareFn compare, AvlKeyFn key_of, AvlCopyFn copy, AvlFreeItemFn free_item,
                    AvlCopyOutFn copy_out, AvlAllocFn alloc, AvlFreeFn free) {
  AvlTree* tree = static_cast<AvlTree*>(alloc(sizeof(AvlTree)));
  if (tree == nullptr) return nullptr;
  AvlNode* head = static_cast<AvlNode*>(alloc(sizeof(AvlNode)));
  if (head == nullptr) {
    free(tree);
    return nullptr;
  }
  head->item = nullptr;
  head->left = head;
  head->ltag = 0;
  head->right = head;
  head->rtag = 1;
  head->balance = 0;
  tree->head = head;
  tree->compare = compare;
  tree->key_of = key_of;
  tree->copy = copy;
  tree->free_item = free_item;
  tree->copy_out = copy_out;
  tree->alloc = alloc;
  tree->free = free;
  tree->count = 0;
  return tree;
}

AvlNode* avl_insert(AvlTree* tree, const void* item, int replace) {
  AvlNode* head = tree->head;
  const void* key = tree->key_of(item);
  // The descent: the future parent, the side, and the balance point (the
  // deepest node on the path whose balance is not 0) with its parent.
  AvlNode* parent = head;
  int side = -1;
  AvlNode* s = head;
  AvlNode* s_parent = nullptr;
  if (head->ltag != 0) {
    AvlNode* above = head;
    AvlNode* node = head->left;
    for (;;) {
      const int c = tree->compare(key, key_of(tree, node));
      if (c == 0) {
        if (replace == 0) return node;
        void* fresh = tree->copy(item);
        if (fresh == nullptr) return nullptr;
        tree->free_item(node->item);
        node->item = fresh;
        return node;
      }
      if (node->balance != 0) {
        s = node;
        s_parent = above;
      }
      parent = node;
      side = c < 0 ? -1 : 1;
      if (c < 0 && node->ltag != 0) {
        above = node;
        node = node->left;
      } else if (c > 0 && node->rtag != 0) {
        above = node;
        node = node->right;
      } else {
        break;
      }
    }
  }

  AvlNode* fresh = static_cast<AvlNode*>(tree->alloc(sizeof(AvlNode)));
  if (fresh == nullptr) return nullptr;
  fresh->balance = 0;
  fresh->ltag = 0;
  fresh->rtag = 0;
  fresh->item = tree->copy(item);
  if (fresh->item == nullptr) {
    tree->free(fresh);
    return nullptr;
  }
  if (side < 0) {
    fresh->left = parent->left;
    fresh->right = parent;
    parent->left = fresh;
    parent->ltag = 1;
  } else {
    fresh->right = parent->right;
    fresh->left = parent;
    parent->right = fresh;
    parent->rtag = 1;
  }
  ++tree->count;

  // Every node strictly between the balance point and the new node had
  // balance 0; each now leans toward the new node.
  const void* fresh_key = key_of(tree, fresh);
  int d = 1;
  AvlNode* walk;
  if (s == head) {
    walk = head->left;
  } else if (tree->compare(fresh_key, key_of(tree, s)) < 0) {
    walk = s->left;
  } else {
    d = -1;
    walk = s->right;
  }
  while (walk != fresh) {
    if (tree->compare(key_of(tree, walk), fresh_key) > 0) {
      walk->balance = 1;
      walk = walk->left;
    } else {
      walk->balance = -1;
      walk = walk->right;
    }
  }

  head->balance = 0;
  s->balance = static_cast<int8_t>(s->balance + d);
  if (s->balance > -2 && s->balance < 2) return fresh;
  int shrunk = 0;
  AvlNode* root = avl_rebalance(s, &shrunk);
  if (s_parent->rtag != 0 && s_parent->right == s)
    s_parent->right = root;
  else
    s_parent->left = root;
  return fresh;
}

AvlNode* avl_find(const AvlTree* tree, const void* key) {
  const AvlNode* head = tree->head;
  if (head->ltag == 0) return nullptr;
  AvlNode* node = head->left;
  for (;;) {
    const int c = tree->compare(key, key_of(tree, node));
    if (c == 0) return node;
    if (c < 0) {
      if (node->ltag == 0) return nullptr;
      node = node->left;
    } else {
      if (node->rtag == 0) return nullptr;
      node = node->right;
    }
  }
}

int avl_delete(AvlTree* tree, const void* key) {
  AvlNode* head = tree->head;
  head->balance = 0;
  AvlNode* path_node[kPathCap];
  int path_dir[kPathCap];  // +1 the descent went left, -1 right
  int depth = 0;
  path_node[depth] = head;
  path_dir[depth] = 1;
  ++depth;
  if (head->ltag == 0) return 0;
  AvlNode* x = head->left;
  for (;;) {
    const int c = tree->compare(key, key_of(tree, x));
    if (c == 0) break;
    if (depth == kPathCap) return 0;  // deeper than any balanced tree can be
    path_node[depth] = x;
    path_dir[depth] = c > 0 ? -1 : 1;
    ++depth;
    if (c > 0) {
      if (x->rtag == 0) return 0;
      x = x->right;
    } else {
      if (x->ltag == 0) return 0;
      x = x->left;
    }
  }

  tree->free_item(x->item);
  int shrunk = 0;
  AvlNode* r = avl_remove_node(tree, x, &shrunk);
  --tree->count;

  for (int k = depth - 1;; --k) {
    AvlNode* y = path_node[k];
    const int d = path_dir[k];
    if (d == -1)
      y->right = r;
    else
      y->left = r;
    bool rotated = false;
    if (shrunk != 0) {
      y->balance = static_cast<int8_t>(y->balance - d);
      if (y->balance == 0) {
        r = y;
      } else if (y->balance == 1 || y->balance == -1) {
        shrunk = 0;
        r = y;
      } else {
        r = avl_rebalance(y, &shrunk);
        rotated = true;
      }
    }
    if (y == head) return 1;
    if (!rotated && shrunk == 0) return 1;
  }
}

int avl_clear(AvlTree* tree) {
  AvlNode* head = tree->head;
  for (AvlNode* node = avl_next(head); node != nullptr;) {
    AvlNode* following = avl_next(node);
    tree->free_item(node->item);
    tree->free(node);
    node = following;
  }
  head->left = head;
  head->ltag = 0;
  tree->count = 0;
  return 0;
}

void avl_destroy(AvlTree* tree) {
  avl_clear(tree);
  AvlFreeFn release = tree->free;
  release(tree->head);
  release(tree);
}

AvlNode* avl_head(const AvlTree* tree) { return tree->head; }

int32_t avl_count(const AvlTree* tree) { return tree->count; }

AvlNode* avl_next(const AvlNode* node) {
  if (node == nullptr) return nullptr;
  AvlNode* m = node->right;
  if (node->rtag != 0)
    while (m->ltag != 0) m = m->left;
  return is_head(m) ? nullptr : m;
}

AvlNode* avl_prev(const AvlNode* node) {
  if (node == nullptr) return nullptr;
  AvlNode* m = node->left;
  if (node->ltag != 0)
    while (m->rtag != 0) m = m->right;
  return is_head(m) ? nullptr : m;
}

int avl_replace(AvlTree* tree, AvlNode* node, const void* item) {
  if (is_head(node) || tree->compare(key_of(tree, node), tree->key_of(item)) != 0) return 2;
  void* fresh = tree->copy(item);
  if (fresh == nullptr) return 1;
  tree->free_item(node->item);
  node->item = fresh;
  return 0;
}

void* avl_copy_out(const AvlTree* tree, const AvlNode* node, void* destination) {
  return tree->copy_out(destination, node->item);
}
